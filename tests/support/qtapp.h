// SPDX-License-Identifier: GPL-3.0-or-later
// The one QApplication of a window test program: on the offscreen platform
// and with a Windows directory of its own, never the machine's settings.
#pragma once

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace testing_support {

inline QApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "quarnex_window_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static std::string windir = (std::filesystem::temp_directory_path() / "quarnwin.XXXXXX");
        if (mkdtemp(windir.data())) {
            setenv("QUARNEX_WINDIR", windir.c_str(), 1);
            std::atexit([] {
                std::error_code ec;
                std::filesystem::remove_all(windir, ec);
            });
        }
        return new QApplication(argc, argv);
    }();
    return *app;
}

}  // namespace testing_support
