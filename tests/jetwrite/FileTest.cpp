// The file as a whole: header page, password, encryption, the command and its recipes.
#include <QProcess>

#include <cstring>
#include <string>

#include "Support.h"

using jetwrite::Database;
using jetwrite::Type;

namespace {

void rc4(const unsigned char* key, size_t keyLen, unsigned char* data, size_t len) {
    unsigned char s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    for (unsigned i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % keyLen]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    for (size_t k = 0, a = 0, b = 0; k < len; ++k) {
        a = (a + 1) & 0xFF;
        b = (b + s[a]) & 0xFF;
        std::swap(s[a], s[b]);
        data[k] ^= s[(s[a] + s[b]) & 0xFF];
    }
}

// Page 0 with the masked block unmasked.
std::string header(const std::string& file) {
    std::string h = jwtest::readAll(file).substr(0, 4096);
    const unsigned char key[4] = {0xC7, 0xDA, 0x39, 0x6B};
    rc4(key, 4, reinterpret_cast<unsigned char*>(h.data()) + 0x18, 128);
    return h;
}

uint32_t u32(const std::string& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

class FileTest : public jwtest::JetTest {
  protected:
    static Database small() {
        Database db;
        db.table("T")
            .add(jetwrite::field("A", Type::Long))
            .add(jetwrite::text("B", 10))
            .row({7, "seven"});
        return db;
    }
};

TEST_F(FileTest, HeaderPage) {
    Database db = small();
    db.created = "2009-05-26 21:11:46";
    const std::string file = build(db);
    const std::string raw = jwtest::readAll(file);
    EXPECT_EQ(raw.size() % 4096, 0u);
    const std::string h = header(file);
    EXPECT_EQ(h[0], '\0');
    EXPECT_EQ(h.substr(4, 15), "Standard Jet DB");
    EXPECT_EQ(h[0x14], 1);                     // Jet 4
    EXPECT_EQ(h.substr(0x3C, 2), "\xE4\x04");  // code page 1252
    EXPECT_EQ(u32(h, 0x3E), 0u);               // no encryption key
    double created;
    std::memcpy(&created, h.data() + 0x72, 8);
    EXPECT_NEAR(created, 39959.8831, 1e-3);
    // With no password the password area holds only the date mask.
    const uint32_t mask = static_cast<uint32_t>(static_cast<int32_t>(created));
    for (size_t i = 0; i < 40; i += 4)
        EXPECT_EQ(u32(h, 0x42 + i), mask);
    // The masked block is really masked.
    EXPECT_NE(raw.substr(0x3C, 2), "\xE4\x04");
}

TEST_F(FileTest, PasswordIsStoredMasked) {
    Database db = small();
    db.password =
        "s\xC3\xA9"
        "cret";  // "sécret"
    const std::string h = header(build(db));
    double created;
    std::memcpy(&created, h.data() + 0x72, 8);
    const uint32_t mask = static_cast<uint32_t>(static_cast<int32_t>(created));
    std::string pw;
    for (size_t i = 0; i < 40; ++i)
        pw.push_back(static_cast<char>(static_cast<unsigned char>(h[0x42 + i]) ^
                                       static_cast<unsigned char>(mask >> (8 * (i % 4)))));
    EXPECT_EQ(pw, std::string("s\0\xE9\0"
                              "c\0r\0e\0t\0",
                              12) +
                      std::string(28, '\0'));
    // mdbtools ignores Jet 4 passwords, so it still reads the file.
}

TEST_F(FileTest, PasswordTooLong) {
    Database db = small();
    db.password = std::string(21, 'p');
    std::string err;
    EXPECT_FALSE(jetwrite::write(db, path("x.mdb"), &err));
    EXPECT_TRUE(jwtest::contains(err, "longer than 20")) << err;
}

TEST_F(FileTest, EncryptedPagesStillReadWithTheKey) {
    Database plain = small();
    Database enc = small();
    enc.encryptionKey = 0x12345678;
    const std::string a = build(plain, "plain.mdb");
    const std::string b = build(enc, "enc.mdb");
    EXPECT_EQ(u32(header(b), 0x3E), 0x12345678u);
    const std::string ra = jwtest::readAll(a), rb = jwtest::readAll(b);
    ASSERT_EQ(ra.size(), rb.size());
    // Page 2 (MSysObjects' definition) differs on disk and matches once decrypted.
    std::string p2 = rb.substr(2 * 4096, 4096);
    EXPECT_NE(p2, ra.substr(2 * 4096, 4096));
    const uint32_t k = 0x12345678u ^ 2u;
    const unsigned char key[4] = {static_cast<unsigned char>(k), static_cast<unsigned char>(k >> 8),
                                  static_cast<unsigned char>(k >> 16),
                                  static_cast<unsigned char>(k >> 24)};
    rc4(key, 4, reinterpret_cast<unsigned char*>(p2.data()), 4096);
    EXPECT_EQ(p2, ra.substr(2 * 4096, 4096));
    // libmdb decrypts with the key from the header.
    EXPECT_EQ(exportTable(b, "T"), "A,B\n7,\"seven\"\n");
}

TEST_F(FileTest, SameDescriptionSameBytes) {
    const std::string a = build(small(), "a.mdb");
    const std::string b = build(small(), "b.mdb");
    EXPECT_EQ(jwtest::readAll(a), jwtest::readAll(b));
}

TEST_F(FileTest, BadCreationDate) {
    Database db = small();
    db.created = "yesterday";
    std::string err;
    EXPECT_FALSE(jetwrite::write(db, path("x.mdb"), &err));
    EXPECT_TRUE(jwtest::contains(err, "creation date")) << err;
}

TEST_F(FileTest, UnwritablePath) {
    std::string err;
    EXPECT_FALSE(jetwrite::write(small(), path("no/such/dir/x.mdb"), &err));
    EXPECT_TRUE(jwtest::contains(err, "cannot write")) << err;
}

// -- The command --------------------------------------------------------------------------

jwtest::Output cli(const std::string& args, const std::string& scratch) {
    return jwtest::run(jwtest::quote(JETWRITE_CLI) + " " + args, scratch);
}

TEST_F(FileTest, CommandWritesFromJson) {
    QFile f(QString::fromStdString(path("d.json")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"tables":[{"name":"T","fields":[{"name":"A","type":"Long"}],"rows":[[1],[2]]}]})");
    f.close();
    auto o = cli(jwtest::quote(path("d.json")) + " " + jwtest::quote(path("d.mdb")),
                 dir_.path().toStdString());
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(exportTable(path("d.mdb"), "T"), "A\n1\n2\n");
}

TEST_F(FileTest, CommandReportsErrors) {
    const std::string scratch = dir_.path().toStdString();
    for (const char* args : {"", "a.json", "a.json b.mdb c", "--rows", "--rows -5 a.json b.mdb",
                             "--rows 0 a.json b.mdb", "--rows 12x a.json b.mdb",
                             "--rows 99999999999999999999999 a.json b.mdb"}) {
        SCOPED_TRACE(args);
        auto usage = cli(args, scratch);
        EXPECT_EQ(usage.status, 2);
        EXPECT_TRUE(jwtest::contains(usage.err, "usage: jetwrite"));
    }
    auto missing =
        cli(jwtest::quote(path("none.json")) + " " + jwtest::quote(path("x.mdb")), scratch);
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(jwtest::contains(missing.err, "cannot read")) << missing.err;
    QFile f(QString::fromStdString(path("bad.json")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"tables":[{"name":"T","fields":[{"name":"A","type":"Long"}],"rows":[["x"]]}]})");
    f.close();
    auto bad = cli(jwtest::quote(path("bad.json")) + " " + jwtest::quote(path("x.mdb")), scratch);
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(jwtest::contains(bad.err, "table \"T\": record 1")) << bad.err;
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path("x.mdb"))));
}

TEST_F(FileTest, BenchRecipeWithFewRows) {
    const std::string out = path("bench.mdb");
    auto o = cli(
        "--rows 2500 " + jwtest::quote(JETWRITE_RECIPES "/bench.json") + " " + jwtest::quote(out),
        dir_.path().toStdString());
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(tool("mdb-count " + jwtest::quote(out) + " Bench").out, "2500\n");
    const auto rows = jwtest::lines(exportTable(out, "Bench"));
    EXPECT_EQ(rows[0], "Id,Quantity,Code,Price,Amount,Ratio,Stamp,Label,Flag,Note");
    // Deterministic: a second run gives the same bytes.
    auto again = cli("--rows 2500 " + jwtest::quote(JETWRITE_RECIPES "/bench.json") + " " +
                         jwtest::quote(path("bench2.mdb")),
                     dir_.path().toStdString());
    ASSERT_EQ(again.status, 0);
    EXPECT_EQ(jwtest::readAll(out), jwtest::readAll(path("bench2.mdb")));
}

}  // namespace
