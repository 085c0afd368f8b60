// Starts a program under the X display of $DISPLAY and reports, on one line, the
// milliseconds from its exec to the mapping of its top-level window with the given title, the
// milliseconds from its exec to the window's first content painted (the window's top band, where
// the title sits, shows text: at least ContentColours different pixel values), and its peak
// resident memory in kB half a second later, when start-up has settled. The program is then
// terminated. Exit status 1 when the window is not mapped and painted within 60 s. With
// --mapped-only (for a window without text) the paint is not waited for and reported as "-".
//
// Usage: StartupProbe [--mapped-only] <window title, UTF-8> <program> [arguments...]
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <X11/Xutil.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <set>
#include <string>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

/// The window's UTF-8 title (_NET_WM_NAME), empty when it has none.
std::string Title(Display* Connection, Window Candidate) {
    const Atom name = XInternAtom(Connection, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(Connection, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long rest = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(Connection, Candidate, name, 0, 1024, False, utf8, &type, &format,
                           &count, &rest, &data) == Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return title;
}

// Text drawn with anti-aliasing gives many shades; the server's background before the first
// paint gives one or two (Xvfb's root weave).
constexpr std::size_t ContentColours = 8;
// The title's band: small, so that reading it often leaves the server free for the program.
constexpr int BandTop = 16;
constexpr int BandHeight = 32;
constexpr int BandWidth = 400;

/// Whether the top band of Target holds painted content; false also while it cannot be read.
bool HasContent(Display* Connection, Window Target) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(Connection, Target, &attributes) == 0 ||
        attributes.map_state != IsViewable)
        return false;
    if (attributes.height < BandTop + BandHeight || attributes.width < BandWidth)
        return false;
    const int height = BandHeight;
    const int width = BandWidth;
    XImage* image = XGetImage(Connection, Target, 0, BandTop, unsigned(width), unsigned(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    std::set<unsigned long> colours;
    for (int y = 0; y < height && colours.size() < ContentColours; ++y) {
        for (int x = 0; x < width && colours.size() < ContentColours; ++x)
            colours.insert(XGetPixel(image, x, y));
    }
    XDestroyImage(image);
    return colours.size() >= ContentColours;
}

/// A window that goes away while it is read is no failure of the probe.
int IgnoreErrors(Display*, XErrorEvent*) {
    return 0;
}

long PeakMemoryKb(pid_t Pid) {
    std::ifstream status("/proc/" + std::to_string(Pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    const bool mappedOnly = argc > 1 && std::strcmp(argv[1], "--mapped-only") == 0;
    if (mappedOnly) {
        --argc;
        ++argv;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s [--mapped-only] <title> <program> [arguments...]\n",
                     argv[0]);
        return 2;
    }
    const std::string wanted = argv[1];
    Display* connection = XOpenDisplay(nullptr);
    if (connection == nullptr) {
        std::fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    // Without a window manager a top-level window is a child of the root: its mapping is a
    // MapNotify of the root's substructure.
    XSetErrorHandler(IgnoreErrors);
    XSelectInput(connection, DefaultRootWindow(connection), SubstructureNotifyMask);
    XSync(connection, False);

    const double start = Now();
    const pid_t child = fork();
    if (child == 0) {
        execv(argv[2], argv + 2);
        _exit(127);
    }

    double mapped = -1;
    Window window = None;
    while (mapped < 0 && Now() - start < 60'000) {
        if (XPending(connection) == 0) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(ConnectionNumber(connection), &readable);
            timeval wait{0, 100'000};
            select(ConnectionNumber(connection) + 1, &readable, nullptr, nullptr, &wait);
            continue;
        }
        XEvent event;
        XNextEvent(connection, &event);
        if (event.type == MapNotify && Title(connection, event.xmap.window) == wanted) {
            mapped = Now() - start;
            window = event.xmap.window;
        }
    }
    double painted = -1;
    while (!mappedOnly && mapped >= 0 && painted < 0 && Now() - start < 60'000) {
        if (HasContent(connection, window))
            painted = Now() - start;
        else
            usleep(1000);
    }

    long peak = -1;
    if (painted >= 0 || (mappedOnly && mapped >= 0)) {
        usleep(500'000);
        peak = PeakMemoryKb(child);
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    XCloseDisplay(connection);
    if (mapped < 0 || (!mappedOnly && painted < 0)) {
        std::fprintf(stderr, "no window titled \"%s\" was mapped and painted\n", wanted.c_str());
        return 1;
    }
    if (mappedOnly)
        std::printf("%.1f - %ld\n", mapped, peak);
    else
        std::printf("%.1f %.1f %ld\n", mapped, painted, peak);
    return 0;
}
