// WaitForm: the small non-modal window that says what the program is doing
// ("Initializing", searching), shown from its model.
#pragma once

#include <QLabel>
#include <QWidget>

namespace windows {

class WaitWindow : public QWidget {
    Q_OBJECT
  public:
    explicit WaitWindow(QWidget* parent = nullptr);
    ~WaitWindow() override;
    QLabel* Text() const { return text_; }
    QLabel* Text2() const { return text2_; }
    // Redraws from the model.
    void Refresh();

  private:
    QLabel* text_;
    QLabel* text2_;
};

}  // namespace windows
