// CHorixUpdateDlg "Horix Update": uploads the FPGA image, then the firmware image, and shows
// the board's update state until it reports completion.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "board_view.h"
#include "ui_seams.h"

class QLabel;
class QProgressBar;

class CHorixUpdateDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTickTimer = 1;
    static constexpr int kTickMs = 500;

    // `target` stays owned by the caller; the paths are file system paths.
    CHorixUpdateDlg(lumetra::ModuleTarget* target, std::string fpgaPath, std::string firmwarePath,
                    const lumetra::ui::UiSeams& seams, QWidget* parent = nullptr);
    ~CHorixUpdateDlg() override;

    // One tick: poll the board's update state, then run the phase step.
    void OnTick();

    int Phase() const { return session_.Phase(); }
    QLabel* ImageText() const { return image_; }       // 1086 "Update Image :"
    QLabel* StatusText() const { return status_; }     // 1085 "Update Status :"
    QProgressBar* StateBar() const { return stateBar_; }      // 1074
    QProgressBar* PercentBar() const { return percentBar_; }  // 1075
    lumetra::ui::TimerHost& Timers() { return *timers_; }

    void setVisible(bool visible) override;

private:
    void InitDialog();
    void Close();

    lumetra::ModuleTarget* target_;
    lumetra::ui::UiSeams seams_;
    std::unique_ptr<lumetra::ui::TimerHost> timers_;
    lumetra::UpdateSession session_;
    QLabel* image_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* stateBar_ = nullptr;
    QProgressBar* percentBar_ = nullptr;
    bool initialised_ = false;
};
