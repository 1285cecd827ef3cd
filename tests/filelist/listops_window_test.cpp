// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>

#include "program/filelist/filearray.h"
#include "program/filelist/listbox.h"
#include "program/filelist/listops.h"
#include "program/windows/filelist1.h"
#include "program/windows/listops_bind.h"
#include "program/windows/sincecontrols.h"
#include "tests/filelist/fixture.h"

namespace filelist_test {
namespace {

using namespace filelist;

// Builds a form around the list widget, wires it with BindListOperations, and lets tests check
// that clicks, menu triggers and drops reach the list state. The child objects belong to form,
// which deletes them; the pointers here only refer to them.
class ListOpsWindowTest : public FileListTest {
  protected:
    static void SetUpTestSuite() {
        // QApplication keeps references to argc and argv, so they are static to outlive this call.
        // One application object serves the whole process and is not deleted here.
        static int argc = 1;
        static char name[] = "listops_window_tests";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
    void SetUp() override {
        FileListTest::SetUp();
        ClearDrag();
        all = new QPushButton(&form);
        all->setObjectName("AllFiles");
        copyPaths = new QAction(&form);
        copyPaths->setObjectName("CopyFilesClip");
        file1 = new QListWidget(&form);
        file1->setObjectName("File1");
        file1->addItem("new.txt");
        list = new windows::FileList1Widget(&form);
        // Binding is handed nothing but the form, so the button, action, file box and list must
        // already be its children.
        windows::BindListOperations(&form);
        form.show();
    }
    // What the file box puts into a drag of one of its files.
    static QMimeData* FileBoxDrag(const std::string& entry) {
        auto* data = new QMimeData;
        data->setData(windows::kFileBoxDragFormat,
                      QByteArray::fromStdString("01-02-1995  10:00:00\n" + entry));
        return data;
    }
    // Takes ownership of data: the events only borrow the pointer, so it is deleted once both have
    // been delivered.
    void Drop(QMimeData* data) {
        // Qt delivers a drop only to the widget that took the drag on entering.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &drop);
        delete data;
    }

    QWidget form;
    QPushButton* all = nullptr;
    QAction* copyPaths = nullptr;
    QListWidget* file1 = nullptr;
    windows::FileList1Widget* list = nullptr;
};

TEST_F(ListOpsWindowTest, ButtonsAndMenuItemsReachTheListOperations) {
    Load({Entry("A.TXT"), Entry("B.TXT")});
    all->click();
    EXPECT_EQ(FileList1().SelCount(), 2);
    copyPaths->trigger();
    // Each name is padded to 12 characters: A.TXT has five, so seven blanks come before the line
    // end.
    EXPECT_EQ(ui_.clipboard, "C:\\DATA\\A.TXT       \r\nC:\\DATA\\B.TXT       \r\n");
}

TEST_F(ListOpsWindowTest, AFileDroppedFromTheFileBoxJoinsTheList) {
    Load({Entry("A.TXT"), Entry("B.TXT")});
    const std::string entry = Entry("NEW.TXT", "01-02-1995  10:00:00", 3, "A     ", "C:\\NEW");

    Drop(FileBoxDrag(entry));  // the file box has no current file
    EXPECT_EQ(EntryCount(), 2);

    file1->setCurrentRow(0);
    Drop(FileBoxDrag(entry));
    ASSERT_EQ(EntryCount(), 3);
    // The dropped entry lands at row 0, ahead of the loaded ones, with its name, attribute and
    // path in lower case.
    EXPECT_EQ(FileList1().Text(0),
              Entry("new.txt", "01-02-1995  10:00:00", 3, "a     ", "c:\\new"));
    EXPECT_TRUE(Drag().source.empty());

    // Plain text lacks the file box format, so this drop must leave the count at three.
    auto* other = new QMimeData;
    other->setText("C:\\ELSE.TXT");
    Drop(other);
    EXPECT_EQ(EntryCount(), 3);
}

}  // namespace
}  // namespace filelist_test
