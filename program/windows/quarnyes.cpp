// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/windows/quarnyes.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "program/windows/qtui.h"

namespace windows {

namespace {

// A warning is an alert to a screen reader, not a plain dialog.
QAccessibleInterface* AlertInterface(const QString& className, QObject* object) {
    if (className == QLatin1String("windows::YesFormDialog") && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::AlertMessage);
    return nullptr;
}

}  // namespace

YesFormDialog::YesFormDialog(const char* name, const std::string& text,
                             const std::vector<int>& answers,
                             const std::vector<const char*>& captions, int leftTwips, int topTwips,
                             QWidget* parent)
    : QDialog(parent), answer_(answers.empty() ? -1 : answers.back()) {
    static const bool alerts = [] {
        QAccessible::installFactory(AlertInterface);
        return true;
    }();
    (void)alerts;
    setObjectName(name);
    setWindowTitle("Action Warning");
    auto* layout = new QVBoxLayout(this);
    label_ = new QLabel(ToQt(text), this);
    label_->setObjectName("Label1");
    label_->setMinimumWidth(360);
    setAccessibleDescription(ToQt(text));
    layout->addWidget(label_);
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (size_t i = 0; i < answers.size(); ++i) {
        auto* b = new QPushButton(captions[i], this);
        b->setObjectName(QString("Command1_%1").arg(i));
        b->setAutoDefault(i == 0);
        const int answer = answers[i];
        connect(b, &QPushButton::clicked, this, [this, answer] {
            answer_ = answer;
            hide();
            done(QDialog::Accepted);
        });
        row->addWidget(b);
        buttons_.push_back(b);
    }
    layout->addLayout(row);
    move(TwipsToPixels(leftTwips), TwipsToPixels(topTwips));
}

void YesFormDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void RegisterYesForm() {
    RegisterModal("YesForm", [](ui::ModalForm& form, QWidget* parent) {
        auto& f = static_cast<actions::YesFormModel&>(form);
        YesFormDialog dialog("YesForm", f.Label1, {0, 1, 2, 3},
                             {"Yes", "Yes to All", "No", "Cancel"}, f.leftTwips, f.topTwips,
                             parent);
        dialog.exec();
        f.result = dialog.Answer();
        return f.result;
    });
}

}  // namespace windows
