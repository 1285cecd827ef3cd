// SPDX-License-Identifier: GPL-3.0-or-later
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "library/loader/quarnlib.h"
#include "platform/dosview.h"
#include "platform/programfiles.h"
#include "program/filelist/filearray.h"
#include "program/filelist/tempfile.h"
#include "program/search/filebox.h"
#include "program/settings/optiontable.h"
#include "program/settings/startup.h"
#include "program/ui/runstate.h"
#include "program/ui/runstatus.h"
#include "program/ui/uiport.h"
#include "program/windows/guimain.h"

namespace {

// A terminating signal ends the program at once, whatever it is doing (a
// walk in the library, a copy, a text search): the handler removes the
// temporary files whose names were prepared for it and then dies of the
// signal itself, so that a shell sees 128 + n and a loop around the program
// stops on Ctrl-C. Nothing is saved, as on any end that is not the exit
// procedure; the log's lines are on disk already, as every write goes
// straight through. A signal that was ignored at the start (nohup) stays
// ignored.
//
// A timed service (no display, no /exit) is stopped by SIGTERM as its normal
// end: the exit procedure then runs on the event loop, writes the timer's
// lines and ends with the run's status. Should the loop not get to it
// within half a second (a search under way), the alarm ends it as above.
volatile sig_atomic_t serviceWaiting = 0;
volatile sig_atomic_t stopSignal = 0;
int stopPipe[2] = {-1, -1};

[[noreturn]] void DieOf(int sig) {
    dos::RemoveSignalFiles();
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    raise(sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    // Only if the signal's default action does not end a process.
    _exit(128 + sig);
}

extern "C" void OnTerminatingSignal(int sig) {
    if (sig != SIGALRM && serviceWaiting && !stopSignal) {
        stopSignal = sig;
        const char c = 1;
        [[maybe_unused]] const ssize_t n = write(stopPipe[1], &c, 1);
        // Half a second for the loop to get to it.
        const itimerval soon{{0, 0}, {0, 500000}};
        setitimer(ITIMER_REAL, &soon, nullptr);
        return;
    }
    DieOf(sig == SIGALRM ? (stopSignal ? stopSignal : SIGTERM) : sig);
}

constexpr int kTerminatingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGPIPE};

void EndOnTerminatingSignals() {
    struct sigaction sa {};
    sa.sa_handler = OnTerminatingSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : kTerminatingSignals) sigaddset(&sa.sa_mask, sig);
    sigaddset(&sa.sa_mask, SIGALRM);
    for (int sig : kTerminatingSignals) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &sa, nullptr);
    }
    sigaction(SIGALRM, &sa, nullptr);
}

// From here on a terminating signal asks the service to end by its exit
// procedure: the returned descriptor becomes readable.
int WatchStopSignals() {
    if (pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    serviceWaiting = 1;
    return stopPipe[0];
}

void StopWatching() {
    serviceWaiting = 0;
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
}

// Qt's own arguments, which QApplication takes out of the command line: the
// ones that take a value, and the switches.
constexpr std::string_view kQtValueArguments[] = {"platform",
                                                  "platformpluginpath",
                                                  "platformtheme",
                                                  "plugin",
                                                  "qwindowgeometry",
                                                  "qwindowicon",
                                                  "qwindowtitle",
                                                  "session",
                                                  "style",
                                                  "stylesheet",
                                                  "display",
                                                  "geometry",
                                                  "title",
                                                  "name",
                                                  "visual",
                                                  "ncols",
                                                  "fn",
                                                  "font",
                                                  "bg",
                                                  "background",
                                                  "fg",
                                                  "foreground",
                                                  "btn",
                                                  "button",
                                                  "im",
                                                  "inputstyle"};
constexpr std::string_view kQtSwitches[] = {"reverse", "widgetcount", "nograb",
                                            "dograb",  "sync",        "cmap"};

// The name of a Qt argument ("-style", "--style" or "-style=fusion" give
// "style"); empty for a word that is none.
std::string_view QtArgumentName(std::string_view word) {
    if (word.size() < 2 || word[0] != '-') return {};
    word.remove_prefix(word[1] == '-' ? 2 : 1);
    word = word.substr(0, word.find('='));
    for (std::string_view n : kQtValueArguments)
        if (word == n) return n;
    for (std::string_view n : kQtSwitches)
        if (word == n) return n;
    if (word.starts_with("qmljsdebugger")) return "qmljsdebugger";
    return {};
}

bool TakesValue(std::string_view name, std::string_view word) {
    return word.find('=') == std::string_view::npos &&
           std::find(std::begin(kQtValueArguments), std::end(kQtValueArguments), name) !=
               std::end(kQtValueArguments);
}

// The Qt arguments are sound: each that takes a value has one, and that
// value is none of our options (-platform /exit would start Qt on a platform
// named "/exit" and abort). Otherwise the word, for the refusal.
std::string QtArgumentWithoutValue(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = QtArgumentName(argv[i]);
        if (name.empty() || !TakesValue(name, argv[i])) continue;
        if (i + 1 >= argc || argv[i + 1][0] == '/' || argv[i + 1][0] == '\0') return argv[i];
        ++i;
    }
    return {};
}

// The platform a -platform argument names; empty when none does.
std::string PlatformArgument(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (QtArgumentName(argv[i]) == "platform" && TakesValue("platform", argv[i]))
            return argv[i + 1];
    return {};
}

// Takes "-platform name" out of the arguments.
void DropPlatformArgument(int& argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (QtArgumentName(argv[i]) != "platform" || !TakesValue("platform", argv[i])) continue;
        for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
        argc -= 2;
        return;
    }
}

// Whether a stream socket at that address takes a connection within a second.
bool Answers(const sockaddr* address, socklen_t length) {
    const int fd = socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    bool ok = connect(fd, address, length) == 0;
    if (!ok && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        ok = poll(&p, 1, 1000) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
             error == 0;
    }
    close(fd);
    return ok;
}

bool UnixSocketAnswers(const std::string& path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                                    path.size() + (abstract ? 0 : 1));
    return Answers(reinterpret_cast<const sockaddr*>(&address), length);
}

// An X display name, [host]:number[.screen]: its server's socket answers.
bool XDisplayAnswers(const std::string& display) {
    const size_t colon = display.rfind(':');
    if (colon == std::string::npos) return false;
    const std::string host = display.substr(0, colon);
    const std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
    if (host.empty() || host == "unix") {
        const std::string path = "/tmp/.X11-unix/X" + number;
        return UnixSocketAnswers(path, true) || UnixSocketAnswers(path, false);
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(6000 + std::stoi(number.substr(0, 4)));
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return false;
    bool ok = false;
    for (addrinfo* a = found; a && !ok; a = a->ai_next) ok = Answers(a->ai_addr, a->ai_addrlen);
    freeaddrinfo(found);
    return ok;
}

bool WaylandAnswers(const std::string& name) {
    if (name.empty()) return false;
    if (name[0] == '/') return UnixSocketAnswers(name, false);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && *runtime && UnixSocketAnswers(std::string(runtime) + "/" + name, false);
}

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The display that the platform Qt starts on would open, when it is not
// there: "DISPLAY=:99" and the like; empty when it answers (or the platform
// needs none).
std::string MissingDisplay(const std::string& platform) {
    const std::string name = platform.substr(0, std::min(platform.find(';'), platform.find(':')));
    const std::string x = Env("DISPLAY"), wayland = Env("WAYLAND_DISPLAY");
    if (name == "xcb") return XDisplayAnswers(x) ? "" : "DISPLAY=" + x;
    if (name.starts_with("wayland"))
        return WaylandAnswers(wayland) ? "" : "WAYLAND_DISPLAY=" + wayland;
    if (!name.empty()) return "";
    if ((!wayland.empty() && WaylandAnswers(wayland)) || (!x.empty() && XDisplayAnswers(x)))
        return "";
    return !x.empty() ? "DISPLAY=" + x : "WAYLAND_DISPLAY=" + wayland;
}

// --dos-path PATH: the DOS path of a host path, as /dir= and /log= take it.
int PrintDosPath(const char* path) {
    std::string host = path ? path : "";
    if (host.empty()) {
        ui::TellStandardError("--dos-path needs a host path");
        return ui::kStatusRefused;
    }
    if (host[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) {
            ui::TellStandardError("--dos-path: the current directory cannot be had");
            return ui::kStatusRefused;
        }
        host = std::string(cwd) + "/" + host;
    }
    host = std::filesystem::path(host).lexically_normal().string();
    if (host.size() > 1 && host.back() == '/') host.pop_back();
    std::string dosPath;
    if (!dos::ToDos(host, dosPath)) {
        ui::TellStandardError(host +
                              " has no DOS path: it lies on no drive of win.ini's [Drives], "
                              "or a name on its way is not there");
        return ui::kStatusRefused;
    }
    std::printf("%s\n", dosPath.c_str());
    return 0;
}

// --help, -h, --version and --dos-path answer at once, before anything
// needs a display. A word inside the text to find ("/text=a --help b}") is
// no such request.
int AnswerConventions(int argc, char** argv) {
    bool inText = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        std::string lower = word;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (inText || lower.find("/text=") != std::string::npos) {
            inText = lower.find('}', inText ? 0 : lower.find("/text=")) == std::string::npos;
            continue;
        }
        if (word == "--help" || word == "-h") {
            std::fputs(settings::UsageText().c_str(), stdout);
            return 0;
        }
        if (word == "--version") {
            std::fputs(
                settings::VersionText("Quarn.DLL (" + quarnlib::LibraryHostPath("Quarn.DLL") + ")")
                    .c_str(),
                stdout);
            // A program without its library can do nothing: say so.
            quarnlib::Library library;
            if (!library.Load()) {
                ui::TellStandardError(library.Error());
                return ui::kStatusFailed;
            }
            return 0;
        }
        if (word == "--dos-path") return PrintDosPath(i + 1 < argc ? argv[i + 1] : nullptr);
    }
    return -1;
}

// The platform Qt starts on: the first of QT_QPA_PLATFORM's fallbacks
// ("offscreen;xcb"), without its options ("offscreen:fontconfig").
bool HeadlessPlatform(const std::string& value) {
    const std::string name = value.substr(0, std::min(value.find(';'), value.find(':')));
    return name == "offscreen" || name == "minimal";
}

// Qt's own arguments (-platform, -style, -reverse...) are QApplication's to
// take out of the command line and to act on.
bool HasQtArgument(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (!QtArgumentName(argv[i]).empty()) return true;
    }
    return false;
}

// Where the windowed half takes over: at the start, past the end of
// start-up, or at the command-file line that start-up stopped before.
enum class Handover { AtStart, StartupDone, AtNextLine };

// The windowed half, loaded from beside the program.
int RunWindowed(int& argc, char** argv, Handover from) {
    const std::string file = platform::FindPrivateFile(windows::kGuiModuleFile);
    void* module = file.empty() ? nullptr : dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto guiMain =
        module ? reinterpret_cast<windows::GuiMainFn>(dlsym(module, windows::kGuiMainSymbol))
               : nullptr;
    if (!guiMain) {
        const char* why = module ? nullptr : dlerror();
        ui::TellStandardError(std::string("Quarnex cannot load its windows (") +
                              (file.empty() ? windows::kGuiModuleFile : file) + ")" +
                              (why ? std::string(": ") + why : ""));
        return ui::kStatusFailed;
    }
    windows::GuiStart start;
    start.startupDone = from == Handover::StartupDone;
    start.continueStartup = from == Handover::AtNextLine;
    start.watchStopSignals = WatchStopSignals;
    start.stopWatching = StopWatching;
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    start.quietQt = HeadlessPlatform(platform ? platform : "");
    // The module stays loaded: its objects may still be torn down at exit.
    return guiMain(argc, argv, start);
}

}  // namespace

int main(int argc, char** argv) {
    EndOnTerminatingSignals();
    if (const int rc = AnswerConventions(argc, argv); rc >= 0) return rc;
    if (const std::string word = QtArgumentWithoutValue(argc, argv); !word.empty()) {
        ui::TellStandardError("Qt's option " + word +
                              " needs a value (quarnex --help lists the options)");
        return ui::kStatusRefused;
    }
    // Unattended runs have no display: they still need a platform to start on.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    std::string platform = PlatformArgument(argc, argv);
    if (platform.empty()) platform = Env("QT_QPA_PLATFORM");
    bool headless = HeadlessPlatform(platform);
    const std::string line = settings::JoinArguments(argc, argv);
    if (!headless) {
        // A display that went away (a stale DISPLAY in cron's or a service's
        // environment) must not abort the toolkit: a batch run or a timed
        // service never needs it; a run for a person says so and ends.
        if (const std::string missing = MissingDisplay(platform); !missing.empty()) {
            if (!settings::NoDisplayRefusal(line).empty()) {
                ui::TellStandardError("cannot open the display (" + missing +
                                      "): the window needs one");
                return ui::kStatusRefused;
            }
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            headless = true;
            // Qt's arguments are about windows that no one will see.
            DropPlatformArgument(argc, argv);
        }
    }
    // A batch run without a display never builds a window, and then it needs
    // no toolkit either: it starts without the windowed half, Qt or a
    // platform plugin, like a small program. So do the lines of its command
    // file, up to one that may need the window.
    if (!headless || HasQtArgument(argc, argv) ||
        !settings::BatchLine(settings::JoinArguments(argc, argv))) {
        return RunWindowed(argc, argv, Handover::AtStart);
    }
    // The user's locale, as the windowed half has it from Qt.
    std::setlocale(LC_ALL, "");
    // What the offscreen platform reports: 96 dots to the inch.
    filelist::SetTwipsPerPixel(1440 / 96);
    // No event loop runs here: a batch start-up ends by returning.
    settings::StartProgram(argc, argv, [](int) {});
    // The port without a display: standard error and the safe answers.
    ui::SetUi(nullptr);
    settings::StopBeforeWindowedLines(true);
    ui::Run().windowless = true;
    const settings::StartupOutcome outcome = settings::RunStartup();
    ui::Run().windowless = false;
    if (outcome != settings::StartupOutcome::Ended) {
        // The window shows the file box's count, not worked out so far.
        search::RefreshFilesFound();
        // A command-file line without /exit or with /timer runs with the
        // window built, as it would have from the start; the lines before it
        // have run and are not repeated. (A batch line always ends its run;
        // should one ever go on, its window needs the windowed half too.)
        settings::StopBeforeWindowedLines(false);
        return RunWindowed(argc, argv,
                           outcome == settings::StartupOutcome::WindowNeeded
                               ? Handover::AtNextLine
                               : Handover::StartupDone);
    }
    StopWatching();
    filelist::DeleteTempFiles();
    return ui::ExitStatus(settings::ProgramExitCode());
}
