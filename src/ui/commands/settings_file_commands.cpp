// SPDX-License-Identifier: MIT
// Settings file commands of the main window: each asks through the seams, runs its reads and
// writes on the worker and goes on from the result.
#include "settings_file_commands.h"

#include <atomic>
#include <QDialogButtonBox>
#include <QFile>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <chrono>
#include <cstdio>
#include <memory>

#include "file_dialogs.h"
#include "main_window.h"
#include "safe_file.h"
#include "utf8_text.h"
#include "value_texts.h"

namespace lumetra::ui {
namespace {

using namespace std::chrono_literals;

// As after an editor's write: the module needs this long before a read shows the new values.
constexpr int kSettleMs = 2000;
// Settings files are small; anything much larger is not one.
constexpr qint64 kFileMax = 1 << 20;
// Compared with the length of the password as UTF-8 bytes.
constexpr std::size_t kPasswordMax = 11;

// Pairs of a shown name and a pattern, divided by '|' and closed by a double one.
const QString kFilter = QStringLiteral("Settings files (*.toml)|*.toml|All files (*)|*||");

// For texts that come from the module or a file: they pass through TerminalSafe before a label or
// notice shows them.
QString Q(const std::string& text) { return QString::fromUtf8(TerminalSafe(text).c_str()); }

void Notify(MainWindow& window, const QString& text, NoticeIcon icon) {
    window.Seams().notifier->Notify(text.toStdString(), icon);
}

// Callers take an empty result as no file chosen. The window can be closed while the dialog is
// open, so they also check ShuttingDown() afterwards.
std::optional<QString> AskFile(MainWindow& window, bool save) {
    FileDialogOptions o;
    o.proposedName = save ? QStringLiteral("ptp-settings.toml") : QString();
    o.filterPairs = kFilter;
    o.save = save;
    return RunFileDialog(*window.Seams().runner, &window, o);
}

// The file read and checked for this connection; nothing (after telling why) when refused.
std::shared_ptr<const SettingsFile> LoadFile(MainWindow& window, const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        Notify(window, QStringLiteral("Cannot read %1: %2").arg(path, f.errorString()), NoticeIcon::Error);
        return nullptr;
    }
    // Asking for one byte more than the limit tells a file that is too large without reading all
    // of it: 1048576 bytes pass, 1048577 are refused.
    const QByteArray bytes = f.read(kFileMax + 1);
    if (bytes.size() > kFileMax) {
        Notify(window, QStringLiteral("%1 is larger than a settings file can be.").arg(path), NoticeIcon::Error);
        return nullptr;
    }
    // The view carries its length, so a zero byte in the file does not cut the text short. The
    // connection's abilities go in because a file can be right for one connection and refused for
    // another.
    SettingsReadResult r = ReadSettingsFile(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                            window.Facts().abilities);
    if (!r.Ok()) {
        QString text = QStringLiteral("%1 is refused; nothing was sent:").arg(path);
        // All problems are listed at once, so the user can correct the file in one go.
        for (const auto& p : r.problems) text += QStringLiteral("\n") + Q(p);
        Notify(window, text, NoticeIcon::Error);
        return nullptr;
    }
    // The worker's job and the GUI callbacks share this object across threads; being const, it
    // needs no lock.
    return std::make_shared<const SettingsFile>(std::move(r.file));
}

QString ProblemsText(const QString& lead, const std::vector<std::string>& problems) {
    QString text = lead;
    for (const auto& p : problems) text += QStringLiteral("\n") + Q(p);
    return text;
}

QString Groups(const std::vector<const GroupInfo*>& groups) { return QString::fromUtf8(GroupList(groups).c_str()); }

// An empty text hides the line again, which is how the end of an apply clears it. Without a status
// label nothing is shown.
void ShowProgress(MainWindow& window, const QString& text) {
    if (QLabel* status = window.RefreshStatus()) {
        status->setText(text);
        status->setVisible(!text.isEmpty());
    }
}

// What an apply that the window's close stopped did, for whoever reads the program's standard
// error: the window is gone by then and shows nothing more.
std::atomic<bool> g_applyStoppedByClose{false};

// Called from the apply's job on the worker thread, hence the atomic flag.
void TellStoppedByClose(const ApplyReport& report) {
    g_applyStoppedByClose = true;
    std::string text = "lumetra: the window was closed during Apply Settings from File: stopped after the write in flight";
    if (!report.restored.empty()) text += "; restored to the values read before: " + GroupList(report.restored);
    for (const auto& n : report.notRestored) text += "; NOT restored: " + n;
    // Both lists empty means the stop came before the first write, so there was nothing to put
    // back.
    if (report.restored.empty() && report.notRestored.empty()) text += "; nothing had been written";
    // The text goes in as an argument, not as the format, so a '%' in a name is printed as it is.
    std::fprintf(stderr, "%s\n", TerminalSafe(text).c_str());
}

// The apply itself, on the worker, once the user said yes.
void ApplyOnWorker(MainWindow& window, std::shared_ptr<const SettingsFile> file,
                   std::shared_ptr<const SettingsComparison> cmp, std::string password) {
    // The command is already begun when this is called; the result callback below ends it.
    ApplyOptions o;
    o.clock = window.Seams().clock;
    o.settleMs = kSettleMs;
    o.macPassword = std::move(password);
    // Closing the window stops the worker, which drops the jobs not begun but lets this one run
    // on: the apply ends after the write in flight and puts back what it wrote, and the end of
    // the window waits for that (each call bounded) before the connection closes.
    ConnectionWorker* worker = &window.Worker();
    o.stopRequested = [worker] { return worker->Stopped(); };
    QPointer<MainWindow> guard(&window);
    // Called during the apply on the worker, while widgets belong to the GUI thread: the text is
    // made here and shown through a queued call. `done` counts from 0, so the first of three
    // groups reads "(1 of 3)".
    o.progress = [guard](const GroupInfo& g, std::size_t done, std::size_t total) {
        const QString text = QStringLiteral("Writing %1 (%2 of %3)")
                                 .arg(QString::fromUtf8(g.title))
                                 .arg(done + 1)
                                 .arg(total);
        QMetaObject::invokeMethod(
            guard.data(), [guard, text] {
                // Tested when the queued call runs, since the window may have started to close
                // after it was posted.
                if (guard && !guard->ShuttingDown()) ShowProgress(*guard, text);
            },
            Qt::QueuedConnection);
    };
    ShowProgress(window, QStringLiteral("Writing settings"));
    // This function returns before the job runs, so the job holds shared pointers to the file and
    // comparison and its own copy of the options.
    window.Worker().Post(
        &window,
        [file, cmp, o](ModuleConnection& c) {
            ApplyReport report = ApplySettings(c, *file, *cmp, o);
            // Told from the worker because the callback below shows nothing once the window is
            // going.
            if (report.interrupted) TellStoppedByClose(report);
            return report;
        },
        [w = &window](const ApplyReport& report) {
            if (w->ShuttingDown()) return;
            ShowProgress(*w, QString());
            if (report.Ok()) {
                Notify(*w, QStringLiteral("Written and read back: %1").arg(Groups(report.written)),
                       NoticeIcon::Information);
            } else {
                QString text = QStringLiteral("Applying the settings failed: %1").arg(Q(report.failure));
                // A failed apply can have put some groups back and not others, so both lists are
                // told.
                if (!report.restored.empty())
                    text += QStringLiteral("\nRestored to the values read before: %1").arg(Groups(report.restored));
                for (const auto& n : report.notRestored) text += QStringLiteral("\nNOT restored: %1").arg(Q(n));
                if (report.restored.empty() && report.notRestored.empty())
                    text += QStringLiteral("\nNothing had been written.");
                Notify(*w, text, NoticeIcon::Error);
            }
            w->EndCommand();
            // Done after a failure too: groups that were not restored may hold new values, and the
            // window has to show what the module has now.
            w->RefreshAll();
        });
}

// Compares on the worker, then `then(comparison)` on the GUI thread unless the window is going
// or the module could not be read (which ends the command with a notice).
template <class Then>
void CompareOnWorker(MainWindow& window, std::shared_ptr<const SettingsFile> file, Then then) {
    // Needs a command already begun. A failed read ends it here; otherwise `then` takes over the
    // duty to call EndCommand() on each of its ways out.
    window.Worker().Post(
        &window, [file](ModuleConnection& c) { return std::make_shared<const SettingsComparison>(CompareWithModule(c, *file)); },
        [w = &window, then](std::shared_ptr<const SettingsComparison> cmp) {
            if (w->ShuttingDown()) return;
            if (!cmp->Ok()) {
                Notify(*w, ProblemsText(QStringLiteral("The module's settings could not be read:"), cmp->problems),
                       NoticeIcon::Error);
                w->EndCommand();
                return;
            }
            then(std::move(cmp));
        });
}

}  // namespace

// Serves two uses: with `asking` the rows have tick boxes and the buttons are Apply and Cancel;
// without it the table is a plain list with Close. The texts are copied into the widgets and the
// comparison is not kept.
SettingsDifferencesDialog::SettingsDifferencesDialog(const SettingsComparison& cmp, const QString& file, bool asking,
                                                     QWidget* parent)
    : QDialog(parent), asking_(asking) {
    const std::vector<SettingsDifference>& differences = cmp.differences;
    setObjectName(QStringLiteral("settingsDifferences"));
    setWindowTitle(asking ? QStringLiteral("Apply Settings from File") : QStringLiteral("Compare with File"));
    auto* layout = new QVBoxLayout(this);
    QString leadText = asking ? QStringLiteral("Apply the ticked values of %1 to the module?").arg(file)
                              : QStringLiteral("The module differs from %1:").arg(file);
    const std::vector<SettingsDifference> foreign = cmp.ForeignUnitKeys();
    if (!foreign.empty()) {
        // All foreign keys come from one file, so the first entry's identity speaks for them all.
        const QString recorded = foreign.front().fileIdentity.empty()
                                     ? QStringLiteral("The file names no module")
                                     : QStringLiteral("The file was saved from module %1").arg(Q(foreign.front().fileIdentity));
        // The three texts are put in by one arg() call, so a "%2" inside an identity is not taken
        // for a placeholder, as it could be with chained calls.
        leadText += QStringLiteral("\n%1; this is module %2. Its unit keys (identity, addresses, name, location) "
                                   "belong to another unit%3.")
                        .arg(recorded, Q(cmp.moduleIdentity),
                             asking ? QStringLiteral(" and are left unticked") : QString());
    }
    auto* lead = new QLabel(leadText, this);
    lead->setObjectName(QStringLiteral("lead"));
    lead->setWordWrap(true);
    layout->addWidget(lead);
    table_ = new QTableWidget(static_cast<int>(differences.size()), 4, this);
    table_->setObjectName(QStringLiteral("differences"));
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("Key"), QStringLiteral("Module"), QStringLiteral("File"), QStringLiteral("Note")});
    // This stops typing in the cells; the tick boxes go by the item's flags and still work.
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    // Row i stands for differences[i]. Ticked() returns its flags by row and KeepOnly() gets them
    // against the same list, so sorting the table would tie ticks to the wrong settings.
    for (std::size_t i = 0; i < differences.size(); ++i) {
        const SettingsDifference& d = differences[i];
        const int row = static_cast<int>(i);
        auto* key = new QTableWidgetItem(QString::fromUtf8(d.group->key) + QLatin1Char('.') + QString::fromUtf8(d.field->key));
        if (asking) {
            key->setFlags(key->flags() | Qt::ItemIsUserCheckable);
            // Keys of another unit start unticked, so pressing Apply at once does not give this
            // module the identity or addresses of the other one. The user can still tick them.
            key->setCheckState(d.foreign ? Qt::Unchecked : Qt::Checked);
        }
        table_->setItem(row, 0, key);
        table_->setItem(row, 1, new QTableWidgetItem(Q(d.module)));
        table_->setItem(row, 2, new QTableWidgetItem(Q(d.file)));
        QString note;
        // The foreign note goes first, as it says more than the plain one.
        if (d.foreign) note = QStringLiteral("unit key of another module");
        else if (d.unitKey) note = QStringLiteral("unit key");
        table_->setItem(row, 3, new QTableWidgetItem(note));
    }
    // Has to come before FitTableToContent(), which measures the width of the columns.
    table_->resizeColumnsToContents();
    layout->addWidget(table_);
    auto* buttons = new QDialogButtonBox(this);
    if (asking) {
        buttons->addButton(QStringLiteral("Apply"), QDialogButtonBox::AcceptRole);
        buttons->addButton(QDialogButtonBox::Cancel);
    } else {
        buttons->addButton(QDialogButtonBox::Close);
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // Cancel and Close both have the reject role, so this one connection serves both modes.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    FitTableToContent();
}

void SettingsDifferencesDialog::FitTableToContent() {
    // Every column whole and every row shown, as far as the screen has room: the table's own
    // size hint would open it at a few columns' width.
    const int frame = 2 * table_->frameWidth();
    // Room for a vertical scroll bar is always counted, so that one appearing does not cover part
    // of the last column.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, table_);
    const QSize content(table_->horizontalHeader()->length() + frame + bar,
                        table_->horizontalHeader()->sizeHint().height() + table_->verticalHeader()->length() + frame);
    QSize room = content;
    // At most three quarters of the free screen each way: 1920 x 1080 gives 1440 x 810. Without a
    // screen the content's own size stands.
    if (const QScreen* s = screen()) room = s->availableGeometry().size() * 3 / 4;
    const QSize minimum = table_->minimumSize();
    // A passing minimum makes the layout ask for this size when adjustSize() runs; the size hint
    // alone would not.
    table_->setMinimumSize(content.boundedTo(room));
    adjustSize();
    // The user may make it smaller again; then the table scrolls.
    table_->setMinimumSize(minimum);
}

// Flags in row order, such as {true, false, true} when the second of three is unticked. Without
// tick boxes all rows count as ticked; their check state is not looked at.
std::vector<bool> SettingsDifferencesDialog::Ticked() const {
    std::vector<bool> ticked;
    for (int r = 0; r < table_->rowCount(); ++r)
        ticked.push_back(!asking_ || table_->item(r, 0)->checkState() == Qt::Checked);
    return ticked;
}

void RunSaveSettings(MainWindow& window) {
    // Begun before the file dialog opens, so that no other command can start while the user is
    // choosing.
    if (!window.BeginCommand()) return;
    const auto path = AskFile(window, true);
    if (!path || window.ShuttingDown()) {
        window.EndCommand();
        return;
    }
    struct Saved {
        std::vector<std::string> problems;
        std::string text;
    };
    window.Worker().Post(
        &window,
        [](ModuleConnection& c) {
            Saved s;
            ModuleRecords records;
            s.problems = ReadSettingsGroups(c, records);
            // The text is made only from a full read; with any problem it stays empty and the
            // callback writes no file. The header is taken here because it needs the connection,
            // which the worker uses.
            if (s.problems.empty()) s.text = WriteSettingsFile(records, HeaderFor(c));
            return s;
        },
        [w = &window, file = *path](const Saved& s) {
            if (w->ShuttingDown()) return;
            if (!s.problems.empty()) {
                Notify(*w, ProblemsText(QStringLiteral("The settings were not saved:"), s.problems), NoticeIcon::Error);
            } else {
                // Written whole or not at all, beside the old file and renamed over it; what is not
                // a regular file is refused, and a new file is the owner's alone.
                const FileWrite out = ReplaceFile(QFile::encodeName(file).toStdString(), s.text, kPrivateFile);
                // The reason is in the system's 8-bit encoding, unlike the UTF-8 texts from the
                // module.
                if (out.Ok())
                    Notify(*w, QStringLiteral("Settings saved to %1").arg(file), NoticeIcon::Information);
                else
                    Notify(*w, QStringLiteral("Cannot write %1: %2").arg(file, QString::fromLocal8Bit(out.reason.c_str())),
                           NoticeIcon::Error);
            }
            w->EndCommand();
        });
}

// Starts a command on a settings file the user picks: `then` gets its name and contents; a
// file not chosen or not loaded ends the command here.
template <class Then>
void WithChosenFile(MainWindow& window, Then then) {
    // On success the command is still running when `then` is called, and `then` has to see that it
    // ends.
    if (!window.BeginCommand()) return;
    const auto path = AskFile(window, false);
    // A null file stands for three cases: nothing chosen, the window closing, or a file that
    // LoadFile refused and has already told the user about.
    auto file = path && !window.ShuttingDown() ? LoadFile(window, *path) : nullptr;
    if (!file) {
        window.EndCommand();
        return;
    }
    then(*path, std::move(file));
}

void RunCompareSettings(MainWindow& window) {
    // This outer lambda runs before WithChosenFile returns, so it may hold a reference. The inner
    // one runs later, from the worker's result, and so keeps its own copy of the name.
    WithChosenFile(window, [&window](const auto& name, auto file) {
        CompareOnWorker(window, file, [w = &window, name](std::shared_ptr<const SettingsComparison> cmp) {
            if (cmp->differences.empty()) {
                Notify(*w, QStringLiteral("The module holds the settings of %1.").arg(name), NoticeIcon::Information);
            } else {
                // The dialog lives on the stack, and the command ends after the runner has come
                // back from it.
                SettingsDifferencesDialog dialog(*cmp, name, false, w);
                w->Seams().runner->Run(dialog);
            }
            w->EndCommand();
        });
    });
}

// Nothing sets the flag back, so it stays true for the rest of the process.
bool ApplyStoppedByClose() { return g_applyStoppedByClose; }

// Goes from file to comparison to question to password, and sends nothing before the last step,
// ApplyOnWorker. Cancelling or a refusal at any earlier point leaves the module as it was.
void RunApplySettings(MainWindow& window) {
    WithChosenFile(window, [&window](const auto& name, auto file) {
        CompareOnWorker(window, file, [w = &window, file, name](std::shared_ptr<const SettingsComparison> cmp) {
            if (cmp->differences.empty()) {
                Notify(*w, QStringLiteral("No change: the module holds the settings of %1.").arg(name),
                       NoticeIcon::Information);
                w->EndCommand();
                return;
            }
            SettingsDifferencesDialog question(*cmp, name, true, w);
            if (w->Seams().runner->Run(question) != QDialog::Accepted || w->ShuttingDown()) {
                // When the window is going, the command is left as it is and nothing more is done
                // with the window.
                if (!w->ShuttingDown()) w->EndCommand();
                return;
            }
            // Only what the user ticked goes out; the rest stays as the module has it.
            auto chosenFile = std::make_shared<SettingsFile>(*file);
            // The loaded file and the comparison are const and shared, so the cut is made on
            // copies. Both are cut together because the apply takes both and they have to name the
            // same settings.
            auto chosen = std::make_shared<SettingsComparison>(*cmp);
            KeepOnly(*chosenFile, *chosen, question.Ticked());
            // Possible when the user unticks all rows, or when all differences are foreign keys
            // that began unticked.
            if (chosen->differences.empty()) {
                Notify(*w, QStringLiteral("No value was ticked; nothing was sent."), NoticeIcon::Information);
                w->EndCommand();
                return;
            }
            std::string password;
            // Asked about what is left after the ticks, not about the whole file, so the user is
            // not asked for a password that the chosen values do not need.
            if (NeedsMacPassword(*chosen)) {
                QInputDialog ask(w);
                ask.setObjectName(QStringLiteral("macPassword"));
                ask.setWindowTitle(QStringLiteral("Modify MAC"));
                ask.setLabelText(QStringLiteral("Password :"));
                ask.setTextEchoMode(QLineEdit::Password);
                if (w->Seams().runner->Run(ask) != QDialog::Accepted || w->ShuttingDown()) {
                    if (!w->ShuttingDown()) w->EndCommand();
                    return;
                }
                password = ask.textValue().toStdString();
                QString refusal;
                // The first rule that fails gives the message, and all of them are tested before
                // any write starts. The last depends on the connection: "ab,c" is refused where
                // texts cannot carry separators and passes where they can.
                if (password.empty()) refusal = QStringLiteral("The MAC password must not be empty; nothing was sent.");
                else if (password.size() > kPasswordMax)
                    refusal = QStringLiteral("The MAC password must be at most 11 characters; nothing was sent.");
                else if (TerminalSafe(password) != password || ValidUtf8(password) != password)
                    refusal = QStringLiteral("The MAC password must hold no control characters; nothing was sent.");
                else if (!w->Facts().abilities.Has(Capability::SeparatorsInTexts) &&
                         password.find_first_of(",;") != std::string::npos)
                    refusal = QStringLiteral("The MAC password cannot hold ',' or ';' over this connection; nothing was sent.");
                if (!refusal.isEmpty()) {
                    Notify(*w, refusal, NoticeIcon::Error);
                    w->EndCommand();
                    return;
                }
            }
            // The command goes on past this call and ends in the apply's result callback.
            ApplyOnWorker(*w, chosenFile, chosen, std::move(password));
        });
    });
}

// The handlers hold a plain pointer, so the window has to live for as long as one of them can run.
void InstallSettingsFileCommands(MainWindow& window) {
    MainWindow* w = &window;
    window.SetCommandHandler(MainWindow::kSaveSettingsCommand, [w] { RunSaveSettings(*w); });
    window.SetCommandHandler(MainWindow::kCompareSettingsCommand, [w] { RunCompareSettings(*w); });
    window.SetCommandHandler(MainWindow::kApplySettingsCommand, [w] { RunApplySettings(*w); });
}

}  // namespace lumetra::ui
