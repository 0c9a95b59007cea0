#pragma once

// How long the generated code takes to compile: fixed figures for a large database.

#include <QDialog>

#include <array>

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace velmor::ui {

class frmBenchMarks : public QDialog {
    Q_OBJECT

  public:
    explicit frmBenchMarks(QWidget* parent = nullptr);

    // Hides the window; it keeps its figures for the next showing.
    void cmdOKClick();

    QLabel* Label3 = nullptr;
    std::array<QGroupBox*, 2> Frame1{};
    std::array<QLabel*, 6> Label1{};  // processor names
    std::array<QLabel*, 6> Label2{};  // compile times
    std::array<QProgressBar*, 6> ProgressBar1{};
    QPushButton* cmdOK = nullptr;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void load();
};

}  // namespace velmor::ui
