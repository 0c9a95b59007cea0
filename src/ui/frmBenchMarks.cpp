#include "ui/frmBenchMarks.h"

#include "ui/WindowUtils.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace velmor::ui {

namespace {

const QColor darkBlue(0, 0, 128);

void place(QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(px(left), px(top), px(width), px(height));
}

void colour(QWidget* w, const QColor& text) {
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, darkBlue);
    palette.setColor(QPalette::WindowText, text);
    w->setPalette(palette);
}

QLabel* label(QWidget* parent, const QString& text, const QColor& textColour) {
    auto* l = new QLabel(text, parent);
    // Ampersands are part of the figures, not access keys.
    l->setTextFormat(Qt::PlainText);
    colour(l, textColour);
    return l;
}

struct Row {
    const char* processor;
    QColor colour;
    int labelTop, barTop, valueTop;
};
const Row rows[3] = {
    {"Intel Celeron 450A MMX (128MB 8ns SDRAM CAS 2, 100Mhz Front Side Bus):", QColor(255, 0, 0),
     360, 570, 570},
    {"Intel Celeron 300A MMX (192MB 7ns SDRAM, 66Mhz Front Side Bus):", QColor(0, 255, 0), 840,
     1050, 1050},
    {"Intel Pentium 200 MMX (96MB 60ns EDO, 66MHz Front Side Bus):", QColor(0, 255, 255), 1320,
     1560, 1530},
};

// Which processor label, bar and value label fill each row of the two frames.
struct Slot {
    int frame, row, label, bar, value;
    const char* designText;
};
const Slot placements[6] = {
    {0, 0, 4, 0, 4, "unknown"},          {0, 1, 0, 1, 0, "(6 min. and 1/2)"},
    {0, 2, 1, 2, 1, "(9 min. and 1/2)"}, {1, 0, 2, 5, 2, "unknown"},
    {1, 1, 5, 4, 5, "unknown"},          {1, 2, 3, 3, 3, "unknown"},
};

// The figures, in the order the bars are filled: bar, seconds, value label, its text.
struct Figure {
    int bar, seconds, value;
    const char* text;
};
const Figure figures[6] = {
    {0, 270, 4, "4 min. & 13 sec."}, {1, 390, 0, "6 min. & 30 sec."},
    {2, 570, 1, "9 min. & 30 sec."}, {5, 270, 2, "4 min. & 09 sec."},
    {4, 375, 5, "6 min. & 15 sec."}, {3, 540, 3, "9 min."},
};

}  // namespace

frmBenchMarks::frmBenchMarks(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(tr("Compile times for big databases"));
    setModal(true);
    setFont(layoutFont(font()));
    setAutoFillBackground(true);
    colour(this, Qt::white);
    setFixedSize(px(7215), px(5970));

    Label3 = label(this,
                   tr("How much will it take to compile the code generated? Here we provide some "
                      "numbers that should be taken under consideration when converting a whole "
                      "database with tables AND records! The measurements taken here are "
                      "approximate, and refer to a one table database with 8285 records. The "
                      "numbers refer to compilation times of the code generated, naturally."),
                   QApplication::palette().color(QPalette::Active, QPalette::HighlightedText));
    Label3->setWordWrap(true);
    place(Label3, 120, 120, 7035, 825);

    const QString quote = QStringLiteral("\"");
    const QString option = tr(" option enabled (Project menu/properties/compile)");
    const QString captions[2] = {quote + tr("Optimize code speed") + quote + option,
                                 quote + tr("Optimize code dimension") + quote + option};
    for (int f = 0; f < 2; ++f) {
        Frame1[f] = new QGroupBox(captions[f], this);
        colour(Frame1[f], Qt::white);
        place(Frame1[f], 120, f == 0 ? 1110 : 3240, 7035, 1935);
    }
    for (const Slot& s : placements) {
        const Row& r = rows[s.row];
        QGroupBox* frame = Frame1[s.frame];
        Label1[s.label] = label(frame, QString::fromLatin1(r.processor), r.colour);
        place(Label1[s.label], 150, r.labelTop, 6765, 195);
        ProgressBar1[s.bar] = new QProgressBar(frame);
        ProgressBar1[s.bar]->setTextVisible(false);
        place(ProgressBar1[s.bar], 150, r.barTop, 5445, 225);
        Label2[s.value] = label(frame, QString::fromLatin1(s.designText), QColor(255, 255, 0));
        Label2[s.value]->setAlignment(Qt::AlignCenter);
        place(Label2[s.value], 5670, r.valueTop, 1305, 255);
    }

    cmdOK = new QPushButton(tr("&Ok"), this);
    place(cmdOK, 2760, 5340, 1755, 555);
    cmdOK->setDefault(true);
    cmdOK->installEventFilter(this);
    connect(cmdOK, &QPushButton::clicked, this, &frmBenchMarks::cmdOKClick);

    load();
}

void frmBenchMarks::load() {
    CentreForm(*this);
    for (const Figure& f : figures) {
        ProgressBar1[f.bar]->setRange(0, 660);
        ProgressBar1[f.bar]->setValue(f.seconds);
        Label2[f.value]->setText(QString::fromLatin1(f.text));
    }
}

void frmBenchMarks::cmdOKClick() {
    accept();
}

void frmBenchMarks::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            cmdOKClick();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

// The window sees Escape and Enter before the button does.
bool frmBenchMarks::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cmdOK && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            cmdOKClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace velmor::ui
