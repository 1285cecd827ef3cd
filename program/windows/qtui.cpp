// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/windows/qtui.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QEventLoop>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <system_error>
#include <thread>
#include <vector>

#include "program/ui/runstate.h"
#include "program/windows/helpwin.h"

namespace windows {

namespace {

std::map<std::string, ModalFactory>& Registry() {
    static std::map<std::string, ModalFactory> registry;
    return registry;
}

QPointer<QWidget> mainWindow;
std::vector<QPointer<QWidget>> childWindows;

std::string Flat(const std::string& text) {
    std::string flat;
    for (char c : text) {
        if (c != '\r') flat += c;
    }
    return flat;
}

// Without a GUI application (a test on a bare QCoreApplication, or none)
// there is no platform, no screen, no clipboard and no cursor to ask for.
bool GuiRunning() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

QWidget* DialogParent() {
    if (QWidget* active = QApplication::activeModalWidget()) return active;
    if (QWidget* active = QApplication::activeWindow()) return active;
    return mainWindow.data();
}

}  // namespace

QString SpokenColumns(const QString& line) {
    QStringList said;
    for (const QString& column : line.split('\t')) {
        const QString text = column.simplified();
        if (!text.isEmpty()) said << text;
    }
    return said.join(", ");
}

QString ToQt(const std::string& text) {
    return QString::fromLatin1(Flat(text).c_str());
}

void RegisterModal(const std::string& formName, ModalFactory factory) {
    Registry()[formName] = std::move(factory);
}

bool HasModal(const std::string& formName) {
    return Registry().count(formName) > 0;
}

int TwipsPerPixel() {
    // 96 is also what the offscreen platform reports.
    double dpi = 96.0;
    if (GuiRunning() && QGuiApplication::primaryScreen())
        dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
    if (dpi <= 0) dpi = 96.0;
    const int tpp = static_cast<int>(std::lround(1440.0 / dpi));
    return tpp > 0 ? tpp : 1;
}

int TwipsToPixels(int twips) {
    const int tpp = TwipsPerPixel();
    return static_cast<int>(std::lround(static_cast<double>(twips) / tpp));
}
int PixelsToTwips(int pixels) {
    return pixels * TwipsPerPixel();
}

namespace {

// Every window the program opens comes up on the screen that holds the main
// window, whatever offset from the main window it is placed at.
class KeepWindowsOnScreen : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            // Menus and lists that drop down place themselves.
            const Qt::WindowType type = w->windowType();
            if (w->isWindow() && type != Qt::Popup && type != Qt::ToolTip) KeepOnScreen(w);
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void KeepOnScreen(QWidget* window) {
    if (!window || !window->isWindow() || !GuiRunning()) return;
    QScreen* screen = mainWindow ? mainWindow->screen() : window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect room = screen->availableGeometry();
    QRect frame = window->frameGeometry();
    // Not framed by the desktop yet: room for its title bar all the same (the
    // frame goes where the window was placed, the rest a title bar lower).
    const Qt::WindowType type = window->windowType();
    if (frame == window->geometry() && type != Qt::Popup && type != Qt::ToolTip &&
        !(window->windowFlags() & Qt::FramelessWindowHint))
        frame.setBottom(frame.bottom() + window->style()->pixelMetric(QStyle::PM_TitleBarHeight));
    QPoint shift;
    if (frame.right() > room.right()) shift.setX(room.right() - frame.right());
    if (frame.bottom() > room.bottom()) shift.setY(room.bottom() - frame.bottom());
    if (frame.left() + shift.x() < room.left()) shift.setX(room.left() - frame.left());
    if (frame.top() + shift.y() < room.top()) shift.setY(room.top() - frame.top());
    if (!shift.isNull()) window->move(window->pos() + shift);
}

void SetMainWindow(QWidget* window) {
    mainWindow = window;
    static bool filtering = false;
    if (!filtering && window && GuiRunning()) {
        filtering = true;
        qApp->installEventFilter(new KeepWindowsOnScreen(qApp));
    }
}
QWidget* MainWindow() {
    return mainWindow.data();
}

void PlaceChild(QWidget* child, int rightTwips, int downTwips) {
    if (!child || !mainWindow) return;
    const QPoint origin = mainWindow->frameGeometry().topLeft();
    child->move(origin + QPoint(TwipsToPixels(rightTwips), TwipsToPixels(downTwips)));
    KeepOnScreen(child);
}

void RegisterChildWindow(QWidget* child) {
    childWindows.emplace_back(child);
}

void HideChildWindows() {
    for (auto& w : childWindows) {
        if (w) w->hide();
    }
}

bool QtUi::HasDisplay() const {
    if (!GuiRunning()) return false;
    if (assumeDisplay_) return true;
    const QString name = QGuiApplication::platformName();
    return !name.isEmpty() && name != "offscreen" && name != "minimal";
}

int QtUi::MsgBox(const std::string& text, int style, const std::string& title) {
    // A batch run must not wait on a display for a message that no one may
    // be there to read: it goes to standard error like a run without one.
    if (!HasDisplay() || (ui::Run().exitMode && (style & 7) == ui::OkOnly)) {
        return ui::AnswerWithoutPerson(text, style, title);
    }
    QMessageBox box(DialogParent());
    box.setWindowTitle(ToQt(title));
    // Messages are plain text: a name in angle brackets must not read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(ToQt(text));
    switch (style & 0x70) {
        case ui::IconStop:
            box.setIcon(QMessageBox::Critical);
            break;
        case ui::IconQuestion:
            box.setIcon(QMessageBox::Question);
            break;
        case ui::IconExclamation:
            box.setIcon(QMessageBox::Warning);
            break;
        case ui::IconInformation:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            box.setIcon(QMessageBox::NoIcon);
            break;
    }
    struct Choice {
        QMessageBox::StandardButton button;
        int answer;
    };
    std::vector<Choice> choices;
    switch (style & 7) {
        case ui::OkCancel:
            choices = {{QMessageBox::Ok, ui::AnswerOk}, {QMessageBox::Cancel, ui::AnswerCancel}};
            break;
        case ui::AbortRetryIgnore:
            choices = {{QMessageBox::Abort, ui::AnswerAbort},
                       {QMessageBox::Retry, ui::AnswerRetry},
                       {QMessageBox::Ignore, ui::AnswerIgnore}};
            break;
        case ui::YesNoCancel:
            choices = {{QMessageBox::Yes, ui::AnswerYes},
                       {QMessageBox::No, ui::AnswerNo},
                       {QMessageBox::Cancel, ui::AnswerCancel}};
            break;
        case ui::YesNo:
            choices = {{QMessageBox::Yes, ui::AnswerYes}, {QMessageBox::No, ui::AnswerNo}};
            break;
        case ui::RetryCancel:
            choices = {{QMessageBox::Retry, ui::AnswerRetry},
                       {QMessageBox::Cancel, ui::AnswerCancel}};
            break;
        default:
            choices = {{QMessageBox::Ok, ui::AnswerOk}};
            break;
    }
    QMessageBox::StandardButtons buttons;
    for (const Choice& c : choices) buttons |= c.button;
    box.setStandardButtons(buttons);
    box.setDefaultButton(choices.front().button);
    // Closing the box with Escape or its frame gives the safe answer.
    const int safe = ui::SafeAnswer(style);
    for (const Choice& c : choices) {
        if (c.answer == safe) box.setEscapeButton(c.button);
    }
    // The desktop cuts a title wider than the box: the box is made as wide as
    // the title in a title bar's bold font, with room for the frame's buttons.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        QFont titleFont = box.font();
        titleFont.setBold(true);
        const int room =
            QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + TwipsToPixels(150 * 15);
        grid->addItem(new QSpacerItem(room, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    // The hourglass must not hide the pointer over a question.
    const bool cursorOverridden = hourglass_ > 0;
    if (cursorOverridden) QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    if (cursorOverridden) QApplication::restoreOverrideCursor();
    const auto clicked = box.standardButton(box.clickedButton());
    for (const Choice& c : choices) {
        if (c.button == clicked) return c.answer;
    }
    return safe;
}

bool QtUi::InputBox(const std::string& prompt, const std::string& title, const std::string& def,
                    std::string& out) {
    out.clear();
    if (!HasDisplay()) {
        ui::NoOneToType(prompt, title);
        return false;
    }
    QInputDialog dialog(DialogParent());
    dialog.setWindowTitle(ToQt(title));
    dialog.setLabelText(ToQt(prompt));
    dialog.setTextValue(ToQt(def));
    for (QLabel* label : dialog.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
    if (dialog.exec() != QDialog::Accepted) return false;
    out = dialog.textValue().toLatin1().toStdString();
    return true;
}

void QtUi::Beep() {
    if (HasDisplay()) QApplication::beep();
}

void QtUi::Hourglass(bool on) {
    if (on) {
        ++hourglass_;
        if (GuiRunning()) QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (hourglass_ > 0) {
        --hourglass_;
        if (GuiRunning()) QApplication::restoreOverrideCursor();
    }
}

void QtUi::DoEvents() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

namespace {

// The work running beside the windows, for an end of the program that
// cannot wait for the event loop.
struct BesideRun {
    std::function<void()> cancel;
    std::atomic<bool> done{false};
};
BesideRun* besideRun = nullptr;

}  // namespace

bool WorkBesideRunning() {
    return besideRun != nullptr;
}

void StopWorkBeside() {
    if (!besideRun) return;
    if (besideRun->cancel) besideRun->cancel();
    // The work stops at its next check; a walk does so between directories.
    for (int i = 0; i < 500 && !besideRun->done; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void QtUi::RunBeside(const std::function<void()>& work, const std::function<void()>& cancel,
                     const std::function<void()>& progress) {
    // One at a time: a second one runs in place; so does all of it without
    // windows to keep answering.
    if (besideRun || !GuiRunning()) {
        work();
        return;
    }
    BesideRun run;
    run.cancel = cancel;
    besideRun = &run;
    // Nothing but the wait window acts while the work runs: what the windows
    // would do could touch what the work is using.
    std::vector<QPointer<QWidget>> locked;
    auto lock = [&locked](QWidget* w) {
        if (w && w->isEnabled()) {
            w->setEnabled(false);
            locked.emplace_back(w);
        }
    };
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == "WaitForm") continue;
        if (auto* main = qobject_cast<QMainWindow*>(top)) {
            lock(main->centralWidget());
            lock(main->menuBar());
        } else if (top->isVisible()) {
            lock(top);
        }
    }
    QEventLoop loop;
    QTimer ticker;
    ticker.setInterval(250);
    QObject::connect(&ticker, &QTimer::timeout, &loop, [&progress] {
        if (progress) progress();
    });
    std::thread worker;
    try {
        worker = std::thread([&] {
            work();
            run.done = true;
            QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        // No thread to be had (a process limit): the work runs here, the
        // windows waiting as they would for it beside them.
        work();
        run.done = true;
    }
    if (progress) progress();
    ticker.start();
    // The loop also ends when the program is told to end: the work is then
    // cancelled, and waited for, since it writes into what the caller owns.
    if (!run.done) loop.exec();
    ticker.stop();
    if (!run.done && cancel) cancel();
    if (worker.joinable()) worker.join();
    besideRun = nullptr;
    for (auto& w : locked) {
        if (w) w->setEnabled(true);
    }
}

int QtUi::ShowModal(ui::ModalForm& form) {
    auto it = Registry().find(form.Name());
    if (!HasDisplay() || it == Registry().end()) {
        if (it == Registry().end() && HasDisplay()) {
            std::fprintf(stderr, "[Quarnex] no window registered for %s\n", form.Name());
        }
        form.result = 0;
        return 0;
    }
    form.result = it->second(form, DialogParent());
    return form.result;
}

void QtUi::SetClipboardText(const std::string& text) {
    headlessClipboard_ = text;
    if (GuiRunning() && QGuiApplication::clipboard()) {
        QGuiApplication::clipboard()->setText(QString::fromLatin1(text.c_str()));
    }
}

std::string QtUi::ClipboardText() {
    if (HasDisplay() && QGuiApplication::clipboard()) {
        return QGuiApplication::clipboard()->text().toLatin1().toStdString();
    }
    return headlessClipboard_;
}

void QtUi::ShowHelpContents() {
    if (!HasDisplay()) return;
    ShowHelpWindow();
}

bool QtUi::PrintLines(const std::string& jobTitle,
                      const std::function<bool(std::string&)>& nextLine) {
    if (!HasDisplay()) return false;
    QPrinter printer;
    printer.setDocName(QString::fromLatin1(jobTitle.c_str()));
    // Without a printer the job goes to a PDF file; offer a file name, not a folder.
    if (printer.printerName().isEmpty()) {
        printer.setOutputFileName(
            QDir::home().filePath(QString::fromLatin1(jobTitle.c_str()) + ".pdf"));
    }
    QPrintDialog dialog(&printer, DialogParent());
    dialog.setWindowTitle(QString::fromLatin1(jobTitle.c_str()));
    if (dialog.exec() != QDialog::Accepted) return false;
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(9);
    painter.setFont(font);
    const int lineHeight = painter.fontMetrics().lineSpacing();
    const int pageHeight = painter.viewport().height();
    int y = lineHeight;
    std::string line;
    while (nextLine(line)) {
        if (y > pageHeight - lineHeight) {
            if (!printer.newPage()) break;
            y = lineHeight;
        }
        QString text = QString::fromLatin1(Flat(line).c_str());
        text.replace('\t', "    ");
        painter.drawText(0, y, text);
        y += lineHeight;
    }
    return painter.end();
}

}  // namespace windows
