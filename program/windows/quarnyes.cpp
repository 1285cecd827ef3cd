// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/windows/quarnyes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "program/windows/qtui.h"

namespace windows {

YesFormDialog::YesFormDialog(const char* name, const std::string& text,
                             const std::vector<int>& answers,
                             const std::vector<const char*>& captions, int leftTwips, int topTwips,
                             QWidget* parent)
    : QDialog(parent), answer_(answers.empty() ? -1 : answers.back()) {
    setObjectName(name);
    setWindowTitle("Action Warning");
    auto* layout = new QVBoxLayout(this);
    label_ = new QLabel(ToQt(text), this);
    label_->setObjectName("Label1");
    label_->setMinimumWidth(360);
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
