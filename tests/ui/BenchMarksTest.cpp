#include "WindowFixture.h"

#include "ui/frmBenchMarks.h"

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace velmor::ui {
namespace {

using test::WindowTest;

QColor textColour(const QWidget* w) {
    return w->palette().color(QPalette::WindowText);
}

TEST(BenchMarks, ShowsTheSixFiguresWithTheirColours) {
    frmBenchMarks report;
    EXPECT_EQ(report.windowTitle(), QStringLiteral("Compile times for big databases"));
    EXPECT_EQ(report.palette().color(QPalette::Window), QColor(0, 0, 128));
    EXPECT_FALSE(report.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(report.windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_TRUE(report.Label3->text().startsWith("How much will it take to compile the code"));
    EXPECT_TRUE(
        report.Label3->text().endsWith("compilation times of the code generated, "
                                       "naturally."));
    EXPECT_TRUE(report.Label3->wordWrap());
    EXPECT_EQ(report.Frame1[0]->title(), QStringLiteral("\"Optimize code speed\" option enabled "
                                                        "(Project menu/properties/compile)"));
    EXPECT_EQ(report.Frame1[1]->title(),
              QStringLiteral("\"Optimize code dimension\" option "
                             "enabled (Project menu/properties/compile)"));
    EXPECT_EQ(report.cmdOK->text(), QStringLiteral("&Ok"));

    const QColor red(255, 0, 0), green(0, 255, 0), cyan(0, 255, 255);
    const struct {
        int frame, label, bar, value, seconds;
        const char* processor;
        QColor colour;
        const char* figure;
    } rows[] = {
        {0, 4, 0, 4, 270, "Intel Celeron 450A", red, "4 min. & 13 sec."},
        {0, 0, 1, 0, 390, "Intel Celeron 300A", green, "6 min. & 30 sec."},
        {0, 1, 2, 1, 570, "Intel Pentium 200", cyan, "9 min. & 30 sec."},
        {1, 2, 5, 2, 270, "Intel Celeron 450A", red, "4 min. & 09 sec."},
        {1, 5, 4, 5, 375, "Intel Celeron 300A", green, "6 min. & 15 sec."},
        {1, 3, 3, 3, 540, "Intel Pentium 200", cyan, "9 min."},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.figure);
        const QLabel* processor = report.Label1[r.label];
        const QProgressBar* bar = report.ProgressBar1[r.bar];
        const QLabel* value = report.Label2[r.value];
        for (const QWidget* w :
             {static_cast<const QWidget*>(processor), static_cast<const QWidget*>(bar),
              static_cast<const QWidget*>(value)})
            EXPECT_EQ(w->parentWidget(), report.Frame1[r.frame]);
        EXPECT_TRUE(processor->text().startsWith(QString::fromLatin1(r.processor)));
        EXPECT_EQ(textColour(processor), r.colour);
        EXPECT_EQ(bar->minimum(), 0);
        EXPECT_EQ(bar->maximum(), 660);
        EXPECT_EQ(bar->value(), r.seconds);
        // The ampersand is shown as it is, never as an access key.
        EXPECT_EQ(value->text(), QString::fromLatin1(r.figure));
        EXPECT_EQ(value->textFormat(), Qt::PlainText);
        EXPECT_EQ(value->buddy(), nullptr);
        EXPECT_EQ(textColour(value), QColor(255, 255, 0));
        EXPECT_TRUE(value->alignment() & Qt::AlignHCenter);
        // The row sits under its processor's name, the figure beside its bar.
        EXPECT_GT(bar->y(), processor->y());
        EXPECT_GT(value->x(), bar->x() + bar->width());
    }
    EXPECT_EQ(report.Label2[0]->y(), report.Label2[5]->y());
}

TEST_F(WindowTest, ReportWindowIsModalAndClosesWithOkEscapeOrEnter) {
    auto w = window();
    w->show();
    frmBenchMarks* first = nullptr;
    const std::function<void(QWidget*)> ways[] = {
        [](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); },
        [](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Return); },
        [](QWidget* modal) {
            QTest::keyClick(static_cast<frmBenchMarks*>(modal)->cmdOK, Qt::Key_Enter);
        },
        [](QWidget* modal) { static_cast<frmBenchMarks*>(modal)->cmdOK->click(); },
    };
    for (const auto& close : ways) {
        bool shown = false;
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            shown = modal->isVisible() && modal == &w->benchMarks();
            close(modal);
        });
        w->mnuBenchmark->trigger();  // returns when the report is hidden again
        EXPECT_TRUE(shown);
        EXPECT_FALSE(w->benchMarks().isVisible());
        if (!first)
            first = &w->benchMarks();
        EXPECT_EQ(&w->benchMarks(), first);  // kept loaded between showings
        EXPECT_EQ(first->Label2[4]->text(), QStringLiteral("4 min. & 13 sec."));
    }
    EXPECT_EQ(seen.exits, 0);
}

}  // namespace
}  // namespace velmor::ui
