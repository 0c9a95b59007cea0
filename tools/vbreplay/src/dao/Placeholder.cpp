// The emulated DAO engine goes here.
