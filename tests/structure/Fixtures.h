#pragma once

// The small database most structure tests convert.

#include "dao/InMemory.h"

namespace velmor::test {

inline const QString kShopPath = QStringLiteral("/data/shop.mdb");

// A local table with fields of several types, an AutoNumber, a required text field, a
// second index and a primary key; a system table; a local table whose only index is a
// foreign one; a table attached from the database's own folder; a query with a multi-line
// SQL text holding a quoted literal; a relation on two fields.
inline dao::mem::Content shopDatabase() {
    using namespace dao::mem;
    using dao::dbBoolean, dao::dbCurrency, dao::dbDate, dao::dbLong, dao::dbMemo, dao::dbText;
    Content db;
    db.add(Table("Customers")
               .add(autoNumber("ID"))
               .add(field("Code", dbText, 10)
                        .required()
                        .validation("Like \"[A-Z]*\"", "Start with a letter\r\n(A to Z)")
                        .property("Caption", dbText, QString("Customer code")))
               .add(field("Born", dbDate).property("Format", dbText, QString("Short Date")))
               .add(field("Balance", dbCurrency).defaultValue("0"))
               .add(field("VIP", dbBoolean))
               .add(field("Notes", dbMemo).allowZeroLength())
               .add(index("ByCode", {"Code"}, true))
               .add(primaryKey({"ID"}))
               .property("Description", dbMemo, QString("People we sell to"))
               .property("OrderByOn", dbBoolean, false));
    db.add(Table("MSysObjects").add(field("Id", dbLong)));
    dao::Index fk = index("CustomersOrder Details", {"CustomerID", "CustomerCode"});
    fk.foreign = true;
    db.add(Table("Order Details")
               .add(field("OrderID", dbLong))
               .add(field("CustomerID", dbLong))
               .add(field("CustomerCode", dbText, 10))
               .add(fk));
    db.add(Table("Suppliers")
               .add(field("SupplierID", dbLong))
               .link(";DATABASE=/data/other.mdb", "Suppliers"));
    dao::QueryDef q =
        query("Big Customers",
              "SELECT Customers.Code\r\nFROM Customers\r\nWHERE Customers.Code = \"A  1\";\r\n");
    q.stored.push_back({"Orientation", dao::dbByte, uint8_t(0), true});
    db.add(q);
    db.add(relation("CustomersOrder Details", "Customers", "Order Details",
                    {{"ID", "CustomerID"}, {"Code", "CustomerCode"}}));
    return db;
}

}  // namespace velmor::test
