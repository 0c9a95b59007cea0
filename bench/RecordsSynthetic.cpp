// The records generator alone, over rows made on the fly (no reader, no file format):
// what the generator itself costs per record. Usage: records_synthetic [rows] [out.bas]

#include "core/Convert.h"
#include "records/GenDBRecords.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using namespace velmor;

class Rows : public dao::Recordset {
  public:
    explicit Rows(int64_t n) : n_(n) {}
    int64_t recordCount() const override { return n_; }
    bool next(std::vector<dao::Value>& row) override {
        if (i_ >= n_)
            return false;
        ++i_;
        row.resize(10);
        row[0] = int32_t(i_);
        row[1] = int32_t(i_ * 7919 % 1000003);
        row[2] = int16_t(i_ % 30000);
        row[3] = dao::Currency{i_ * 12345 % 100000000};
        dao::Decimal d;
        d.lo = uint32_t(i_ * 97);
        d.scale = 4;
        row[4] = d;
        row[5] = double(i_) / 7.0;
        row[6] = dao::Date{40000.0 + double(i_ % 5000) + double(i_ % 86400) / 86400.0};
        row[7] = QStringLiteral("Name %1").arg(i_);
        row[8] = i_ % 2 == 0;
        row[9] = i_ % 10 == 0 ? dao::Value(dao::Null{})
                              : dao::Value(QStringLiteral("He said \"hi\"\r\nline two"));
        return true;
    }

  private:
    int64_t n_, i_ = 0;
};

class Db : public dao::Database {
  public:
    explicit Db(int64_t n) : n_(n) {
        dao::TableDef t;
        t.name = QStringLiteral("Bench");
        auto f = [&](const char* name, int16_t type, int32_t attributes = 0) {
            dao::Field x;
            x.name = QString::fromLatin1(name);
            x.type = type;
            x.attributes = attributes;
            t.fields.push_back(x);
        };
        f("ID", dao::dbLong, dao::dbFixedField | dao::dbAutoIncrField);
        f("Count", dao::dbLong);
        f("Small", dao::dbInteger);
        f("Price", dao::dbCurrency);
        f("Amount", dao::dbDecimal);
        f("Ratio", dao::dbDouble);
        f("When", dao::dbDate);
        f("Name", dao::dbText);
        f("Flag", dao::dbBoolean);
        f("Note", dao::dbMemo);
        t.recordCount = int32_t(n);
        schema_.tableDefs.push_back(t);
    }
    const dao::Schema& schema() const override { return schema_; }
    std::unique_ptr<dao::Recordset> openRecordset(const QString&) override {
        return std::make_unique<Rows>(n_);
    }

  private:
    int64_t n_;
    dao::Schema schema_;
};

class Engine : public dao::DBEngine {
  public:
    explicit Engine(int64_t n) : n_(n) {}
    std::unique_ptr<dao::Database> openDatabase(const QString&) override {
        return std::make_unique<Db>(n_);
    }

  private:
    int64_t n_;
};

class QuietHost : public Host {
  public:
    int checkValue(Check) const override { return 0; }
    QString text(TextBox) const override { return {}; }
    std::vector<std::pair<QString, bool>> tableList() const override { return {}; }
    void setConvertEnabled(bool) override {}
    void setConvertCaption(const QString&) override {}
    void setProgressRange(int64_t, int64_t) override {}
    void setProgressValue(int64_t) override {}
    void setProgressCaption(const QString&) override {}
    void yield() override {}
    void showWarning(const QString&) override {}
    void setBusyCursor(bool) override {}
    void showNote(const QString&) override {}
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int64_t rows = argc > 1 ? std::atoll(argv[1]) : 1000000;
    QTemporaryDir dir;
    const QString out = argc > 2 ? QString::fromLocal8Bit(argv[2])
                                 : dir.filePath(QStringLiteral("bench.mdb.Records.bas"));
    Engine engine(rows);
    QuietHost host;
    RunState run;
    run.pblSelectedTables.add(QStringLiteral("Bench"), true);
    Source source(engine, QStringLiteral("bench.mdb"));
    QElapsedTimer timer;
    timer.start();
    const Context ctx{host, source.path(), source.database(), source.names(), run};
    GenerateRecordsModule(ctx, out);
    std::printf("%lld rows in %.3f s\n", static_cast<long long>(rows),
                double(timer.elapsed()) / 1000.0);
    return 0;
}
