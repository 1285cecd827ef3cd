// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/windows/quarnsch.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "program/windows/qtui.h"

namespace windows {

namespace {

// Runs the timer set-up dialog as a thin view over a timer::SchedFormModel. Typing, leaving a
// field, arrow clicks and double clicks go to the model as a field index; the model answers
// through onChange, and Refresh then copies its texts back into the widgets. The window keeps no
// values of its own, and the model must outlive it. The two helpers at the top convert between the
// model's Latin-1 strings and Qt's.
QString Q(const std::string& s) {
    return QString::fromLatin1(s.c_str());
}
std::string S(const QString& s) {
    return s.toLatin1().toStdString();
}

using Model = timer::SchedFormModel;

}  // namespace

SpinButton::SpinButton(QWidget* parent)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up_, down_}) {
        // A held arrow keeps emitting clicked, so spinUp or spinDown repeats until the button is
        // released.
        b->setAutoRepeat(true);
        // Clicking an arrow leaves the keyboard focus where it was, so it does not set off
        // editingFinished in the field being edited.
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(TwipsToPixels(255), TwipsToPixels(165));
    }
    up_->setObjectName("Up");
    down_->setObjectName("Down");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(up_);
    layout->addWidget(down_);
    connect(up_, &QToolButton::clicked, this, &SpinButton::spinUp);
    connect(down_, &QToolButton::clicked, this, &SpinButton::spinDown);
}

SchedFormWindow::SchedFormWindow(Model& model, QWidget* parent) : QDialog(parent), model_(model) {
    setObjectName("SchedForm");
    setWindowTitle("Timer Set Up");
    static const char* const textNames[Model::kFields] = {
        "TextDays", "TextHours", "TextMinutes", "TextSeconds", "TextAction", "TextCount"};
    static const char* const spinNames[Model::kFields] = {
        "SpinDays", "SpinHours", "SpinMinutes", "SpinSeconds", "SpinAction", "SpinCount"};
    static const char* const spoken[Model::kFields] = {"Days",    "Hours",  "Minutes",
                                                       "Seconds", "Action", "Number of times"};
    // The index i ties everything together: the three name tables, texts_, spins_ and the model's
    // fields must keep the same order. Index 4, for example, is TextAction, SpinAction and the
    // spoken name "Action".
    for (int i = 0; i < Model::kFields; ++i) {
        auto* e = new QLineEdit(this);
        e->setObjectName(textNames[i]);
        e->setFixedWidth(TwipsToPixels(480));
        e->installEventFilter(this);
        e->setAccessibleName(spoken[i]);
        auto* spin = new SpinButton(this);
        spin->setObjectName(spinNames[i]);
        spin->findChild<QToolButton*>("Up")->setAccessibleName(QString(spoken[i]) + " up");
        spin->findChild<QToolButton*>("Down")->setAccessibleName(QString(spoken[i]) + " down");
        texts_[static_cast<size_t>(i)] = e;
        spins_[static_cast<size_t>(i)] = spin;
        // textEdited fires for the user's typing but not for setText, so Refresh can write to the
        // field without calling FieldChange again.
        connect(e, &QLineEdit::textEdited, this,
                [this, i](const QString& t) { model_.FieldChange(i, S(t)); });
        // Comes when Return is pressed or the field loses the focus, so the model gets the whole
        // text once the entry is complete.
        connect(e, &QLineEdit::editingFinished, this,
                [this, i, e] { model_.FieldLeave(i, S(e->text())); });
        connect(spin, &SpinButton::spinUp, this, [this, i] { model_.SpinUp(i); });
        connect(spin, &SpinButton::spinDown, this, [this, i] { model_.SpinDown(i); });
    }
    textofAction_ = new QLineEdit(this);
    textofAction_->setObjectName("TextofAction");
    textofAction_->setAccessibleName("Action's caption");
    textofAction_->setReadOnly(true);
    textofAction_->setFocusPolicy(Qt::NoFocus);

    // Puts a field and its arrows side by side. The row has no parent until addLayout hands it to
    // an outer layout, so each returned row must be added to one.
    auto pair = [this](int field) {
        auto* row = new QHBoxLayout;
        row->setSpacing(1);
        row->addWidget(texts_[static_cast<size_t>(field)]);
        row->addWidget(spins_[static_cast<size_t>(field)]);
        row->addStretch();
        return row;
    };
    auto* time = new QGridLayout;
    const char* units[] = {"Days", "Hrs", "Min", "Sec"};
    // Relies on fields 0 to 3 being days, hours, minutes and seconds, in the order of the units
    // above.
    for (int i = 0; i < 4; ++i) {
        time->addWidget(new QLabel(units[i], this), 0, i);
        time->addLayout(pair(i), 1, i);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Time between events:", this));
    layout->addLayout(time);
    layout->addWidget(new QLabel("Action to run on files:  Enter 0 for no action  ", this));
    auto* actionRow = pair(Model::Action);
    actionRow->addWidget(textofAction_, 1);
    layout->addLayout(actionRow);
    layout->addWidget(new QLabel("Number of times to run  Enter 0 for continuous", this));
    layout->addLayout(pair(Model::Count));

    ok_ = new QPushButton("OK", this);
    ok_->setObjectName("OKTimer");
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setObjectName("CancelTimer");
    zero_ = new QPushButton("Zero All", this);
    zero_->setObjectName("ZeroTimer");
    // Push buttons in a dialog are auto-default, and would take over the Return key while focused;
    // switching that off here and for Cancel leaves Return to OK.
    zero_->setAutoDefault(false);
    cancel_->setAutoDefault(false);
    ok_->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    buttons->addStretch();
    buttons->addWidget(zero_);
    layout->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, [this] {
        // The model must finish first, because accept() ends exec() and ShowModal then returns the
        // model's result.
        model_.OKTimer();
        accept();
    });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        model_.CancelTimer();
        reject();
    });
    connect(zero_, &QPushButton::clicked, this, [this] { model_.ZeroTimer(); });

    // Set only now because Refresh uses all the text fields, which must exist before the model can
    // call back. The direct call after it fills them for the first time.
    model_.onChange = [this] { Refresh(); };
    Refresh();
    move(TwipsToPixels(model.leftTwips), TwipsToPixels(model.topTwips));
}

SchedFormWindow::~SchedFormWindow() {
    // The callback holds a pointer to this window, so a later change in the model would otherwise
    // call into a destroyed object.
    model_.onChange = nullptr;
}

void SchedFormWindow::Refresh() {
    for (int i = 0; i < Model::kFields; ++i) {
        QLineEdit* e = texts_[static_cast<size_t>(i)];
        const QString text = Q(model_.fields[i].text);
        // Writing only a differing text keeps the cursor and selection in place while the user
        // types.
        if (e->text() != text) e->setText(text);
    }
    if (textofAction_->text() != Q(model_.TextofAction))
        textofAction_->setText(Q(model_.TextofAction));
    // The model asks for the focus by setting a field index; a value outside the range, such as
    // -1, means no request.
    if (model_.focusField >= 0 && model_.focusField < Model::kFields) {
        QLineEdit* e = texts_[static_cast<size_t>(model_.focusField)];
        // Cleared before setFocus, since moving the focus can make another field call FieldLeave;
        // a Refresh nested in that call must not carry out the same request again.
        model_.focusField = -1;
        e->setFocus();
        e->selectAll();
    }
}

bool SchedFormWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        for (int i = 0; i < Model::kFields; ++i) {
            if (watched == texts_[static_cast<size_t>(i)]) {
                model_.FieldDoubleClick(i);
                // Consumes the event, so the line edit does not also select the word under the
                // mouse.
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

int SchedFormWindow::ShowModal(Model& model, QWidget* parent) {
    SchedFormWindow window(model, parent);
    // Covers every way out other than OK, including Escape, which does not pass through the Cancel
    // button's handler. After OK the model's own result stands.
    if (window.exec() != QDialog::Accepted) model.result = 0;
    return model.result;
}

void RegisterTimerWindows() {
    RegisterModal("SchedForm", [](ui::ModalForm& form, QWidget* parent) {
        // The cast is unchecked, so the name "SchedForm" must be used only for forms of this model
        // type.
        return SchedFormWindow::ShowModal(static_cast<Model&>(form), parent);
    });
}

}  // namespace windows
