// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/windows/sincecontrols.h"

#include <QAbstractButton>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <string>

#include "program/dates/sincedate.h"
#include "program/ui/mainform.h"
#include "program/windows/quarncal.h"

namespace windows {

namespace {

std::string Std(const QString& s) {
    return s.toLatin1().toStdString();
}
QString Qt8(const std::string& s) {
    return QString::fromLatin1(s.c_str());
}

// Skips a missing field and an unchanged text. Rewriting the same text would throw the cursor to
// the end during typing.
void SetText(QLineEdit* edit, const std::string& text) {
    if (edit && edit->text() != Qt8(text)) edit->setText(Qt8(text));
}

// Keys, focus, double clicks and drops of the entry field.
class ResultFilter : public QObject {
  public:
    // The line edit is the parent, so the filter is deleted with it and result_ stays valid for
    // the filter's life.
    explicit ResultFilter(QLineEdit* result) : QObject(result), result_(result) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != result_) return false;
        switch (event->type()) {
            case QEvent::KeyPress: {
                const auto* key = static_cast<QKeyEvent*>(event);
                if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                    // The model gets the field's current text before the dates code runs, here and
                    // in the cases below.
                    Sync();
                    dates::ResultEnter();
                    return true;  // the key goes no further
                }
                return false;
            }
            case QEvent::FocusOut: {
                // Another window coming up (a message box) is no leaving of the field.
                const auto reason = static_cast<QFocusEvent*>(event)->reason();
                if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason ||
                    leaving_)
                    return false;
                // ResultLeave may itself move the focus, for instance by sending it back to the
                // field. The flag keeps a nested FocusOut from starting a second leave.
                leaving_ = true;
                Sync();
                dates::ResultLeave();
                leaving_ = false;
                // The line edit still has to see the event to do its own focus handling.
                return false;
            }
            case QEvent::MouseButtonDblClick:
                Sync();
                dates::ResultDoubleClick();
                return true;
            case QEvent::DragEnter:
            case QEvent::DragMove:
                return AcceptFileBoxDrag(event);
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(event);
                if (DropOnResult(drop->mimeData()))
                    drop->acceptProposedAction();
                else
                    drop->ignore();
                // Handled either way, so the line edit does not insert the dropped data as text
                // itself.
                return true;
            }
            default:
                return false;
        }
    }

  private:
    void Sync() { ui::Form().Result.text = Std(result_->text()); }

    QLineEdit* result_;
    bool leaving_ = false;
};

}  // namespace

// Splits the payload at its first line break: "a\nb\nc" is passed on as "a" and "b\nc". Data of
// another format or without a line break is refused, and false tells the filter to ignore the
// drop.
bool DropOnResult(const QMimeData* data) {
    if (!data || !data->hasFormat(kFileBoxDragFormat)) return false;
    const std::string payload = data->data(kFileBoxDragFormat).toStdString();
    const size_t cut = payload.find('\n');
    if (cut == std::string::npos) return false;
    dates::DropOnResult(true, payload.substr(0, cut), payload.substr(cut + 1));
    return true;
}

namespace {

// The button is also the connection's context, so the connection ends with it. A null button is
// skipped.
void Connect(QAbstractButton* button, void (*handler)()) {
    if (button)
        QObject::connect(button, &QAbstractButton::clicked, button, [handler] { handler(); });
}

}  // namespace

// Swaps the blank before a colon for a no-break space, so that a wrapped label does not start a
// line with the colon. "From :" keeps its look but stays together.
QString SinceCaptionShown(const std::string& caption) {
    return Qt8(caption).replace(" :", QString(QChar(0xA0)) + ":");
}

// Copies model to controls, one way. Any of the three pointers may be null.
void ShowSinceControls(const SinceControls& c) {
    const ui::MainForm& f = ui::Form();
    SetText(c.Result, f.Result.text);
    SetText(c.DateOffset, f.DateOffset.text);
    if (c.Result) c.Result->setEnabled(f.Result.enabled);
    if (c.DateOffset) c.DateOffset->setEnabled(f.DateOffset.enabled);
    if (c.LabelSince) {
        const QString caption = SinceCaptionShown(f.LabelSince.text);
        if (c.LabelSince->text() != caption) c.LabelSince->setText(caption);
        c.LabelSince->setEnabled(f.LabelSince.enabled);
    }
}

void BindSinceControls(const SinceControls& c) {
    if (QLineEdit* result = c.Result) {
        result->setAcceptDrops(true);
        result->installEventFilter(new ResultFilter(result));
        // When FilterEntry reports a change, the filtered text is put back. setText moves the
        // cursor to the end, hence the caret is restored after it; it emits no textEdited, so this
        // handler does not call itself.
        QObject::connect(result, &QLineEdit::textEdited, result, [result](const QString& typed) {
            std::string text = Std(typed);
            int caret = result->cursorPosition();
            if (dates::FilterEntry(text, caret) > 0) {
                result->setText(Qt8(text));
                result->setCursorPosition(caret);
            }
            ui::Form().Result.text = text;
        });
        // The dates code keeps this handler beyond the field's life. The guarded pointer turns
        // null when the field is deleted, and the call then does nothing.
        QPointer<QLineEdit> guarded(result);
        dates::SetFocusResultHandler([guarded] {
            if (guarded) guarded->setFocus(Qt::OtherFocusReason);
        });
    }
    if (QLineEdit* offset = c.DateOffset) {
        QObject::connect(offset, &QLineEdit::textEdited, offset, [](const QString& typed) {
            // Stored first, so that DateOffsetChanged finds the new text in the model.
            ui::Form().DateOffset.text = Std(typed);
            dates::DateOffsetChanged();
        });
    }
    Connect(c.WeekBack, dates::WeekBack);
    Connect(c.DayBack, dates::DayBack);
    Connect(c.Today, dates::TodayButton);
    Connect(c.DayForward, dates::DayForward);
    Connect(c.WeekForward, dates::WeekForward);
    Connect(c.ClearDate, dates::ClearDate);
    Connect(c.ShowCalendar, dates::ShowCalendar);
    Connect(c.SaveDate, dates::SaveDate);
    Connect(c.ResetDate, dates::ResetDate);

    // Redraw on every model change, after whatever the window already does;
    // controls that are gone by then are skipped.
    auto previous = ui::Form().onChange;
    // Guarded copies, because the main form's handler stays in place after the window is gone.
    // Each binding wraps the handler before it, so binding twice also redraws twice.
    QPointer<QLineEdit> result(c.Result), offset(c.DateOffset);
    QPointer<QLabel> label(c.LabelSince);
    ui::Form().onChange = [previous, result, offset, label] {
        if (previous) previous();
        // Only the three controls that ShowSinceControls draws are carried over; the buttons need
        // no redraw.
        SinceControls alive;
        alive.Result = result.data();
        alive.DateOffset = offset.data();
        alive.LabelSince = label.data();
        ShowSinceControls(alive);
    };
    // Shows the present state at once instead of waiting for the first change.
    ShowSinceControls(c);
}

// Finds the controls by object name, so renaming one in the window silently unbinds it: findChild
// gives null and the binding passes over it. The window itself must not be null.
void BindSinceControls(QWidget* window) {
    SinceControls c;
    c.Result = window->findChild<QLineEdit*>("Result");
    c.DateOffset = window->findChild<QLineEdit*>("DateOffset");
    c.LabelSince = window->findChild<QLabel*>("LabelSince");
    auto button = [window](const char* name) { return window->findChild<QAbstractButton*>(name); };
    c.WeekBack = button("WeekBack");
    c.DayBack = button("DayBack");
    c.Today = button("Today");
    c.DayForward = button("DayForward");
    c.WeekForward = button("WeekForward");
    c.ClearDate = button("ClearDate");
    c.ShowCalendar = button("ShowCalendar");
    c.SaveDate = button("SaveDate");
    c.ResetDate = button("ResetDate");
    BindSinceControls(c);
    RegisterCalendarForm();
}

}  // namespace windows
