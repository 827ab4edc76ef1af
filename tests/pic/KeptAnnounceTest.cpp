// A kept copy announced on the desktop: the editor that keeps a copy starts quildot-pic's
// `kept announce`, which sends the notification on the session bus; its Restore button restores
// the copy into the folder the editor ran in. The notification service here is the test's own,
// on a private bus. And the desktop entry's action, `kept open`.
#include "support/PrivateSessionBus.h"
#include "support/RunningSession.h"
#include "support/Session.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#ifdef QUILDOT_TEST_GIO
#include <gio/gio.h>
#endif
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quildot::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A file that cannot be opened reads as an empty string, with no exception, so a comparison with
// the expected bytes then fails as an ordinary check.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The state folder with one kept copy, made as the editor makes it.
void keepOneCopy(const TempDir& state, const std::string& picture) {
    // create_directories leaves the mode to the umask, so both folders are then set to 0700
    // outright: quildot-pic offers no copies from a kept folder that others may write to.
    fs::create_directories(state.path() / "quildot" / "kept");
    ::chmod((state.path() / "quildot").c_str(), 0700);
    ::chmod((state.path() / "quildot" / "kept").c_str(), 0700);
    state.write("quildot/kept/00000001_2027-01-04T10-00-00.000Z_new.pic", picture);
}

// Runs quildot-pic in `dir` with `environment` added, to its end: its exit status.
int runTool(const fs::path& dir, const std::vector<std::string>& args,
            const std::vector<std::pair<std::string, std::string>>& environment) {
    // The folder, the output and the environment are changed in the child, between fork and exec,
    // so the test process keeps its own as they were. The child leaves by _exit when a step fails,
    // which skips the exit handlers and stream buffers it copied from the test process; 126 stands
    // for a failed chdir, 127 for a failed exec.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The exec comes after this chdir, so QUILDOT_PIC_BINARY has to be an absolute path.
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        // Only standard output is silenced; what the tool writes to standard error still shows in
        // the test's own output.
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, 1);
        // An empty value removes the variable instead of setting it to nothing, which is how a
        // test runs the tool without a session bus. execv passes on the environment as it stands
        // after this loop.
        for (const auto& [name, value] : environment) {
            if (value.empty()) {
                ::unsetenv(name.c_str());
            } else {
                ::setenv(name.c_str(), value.c_str(), 1);
            }
        }
        std::vector<std::string> all{"quildot-pic"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // argv points into the strings of `all`, so `all` has to be complete before the first
        // pointer is taken: a later insert could move them.
        for (std::string& arg : all)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execv(QUILDOT_PIC_BINARY, argv.data());
        ::_exit(127);
    }
    // Read as a wait status, -1 is no normal exit, so a waitpid that fails and leaves it unset
    // makes this function return -1.
    int status = -1;
    // With WNOHANG waitpid gives 0 while the child runs and its process id once it has ended, and
    // that last call also fills in `status`. After 20 s the child is killed and waited for, so
    // neither a process nor a zombie is left to the next test.
    if (!waitUntil(20s, [&] { return ::waitpid(pid, &status, WNOHANG) != 0; })) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    // An exit status is 0 to 255, so -1 can stand for an end by a signal or by the time limit
    // without being taken for one.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The desktop entry's action: the newest copy restored into the working folder, or the home
// folder when the working folder cannot be written, then the editor started on it as the menu
// starts it (here a stand-in on PATH that writes down its arguments and folder).
TEST(KeptOpen, RestoresTheNewestCopyAndOpensItInTheEditor) {
    const TempDir state;
    // The bytes are held here as well as in the kept folder, so that the restored file can be
    // compared with them.
    const std::string picture = pictureFile(2, 1, {5, 6});
    keepOneCopy(state, picture);
    const TempDir bin;
    // The script finds its log through the environment and not by a relative name, because the
    // folder it is started in is one of the things it records. $* joins the arguments with spaces,
    // so the whole run becomes one line to compare.
    bin.write("quildot", "#!/bin/sh\necho \"$* in $(pwd)\" > \"$QUILDOT_TEST_LOG\"\n");
    // The shell script is looked up on PATH, which needs its execute bit.
    fs::permissions(bin.path() / "quildot", fs::perms::owner_all);
    const TempDir dir;
    const TempDir home;
    fs::create_directory(dir.path() / "locked");
    // Read and execute without write: the child can still enter the folder, but an ordinary user
    // cannot create KEPT001 in it.
    fs::permissions(dir.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const bool root = ::geteuid() == 0; // root may write anywhere
    // `from` is the folder the tool is started in; `lands` is where both the restored file and the
    // editor's working folder are expected.
    struct Case {
        fs::path from;
        fs::path lands;
    };
    // The second case expects the home folder for an ordinary user. For root the write into
    // `locked` succeeds, so there the copy stays in the starting folder.
    const Case cases[] = {{dir.path(), dir.path()},
                          {dir.path() / "locked", root ? dir.path() / "locked" : home.path()}};
    for (const Case& c : cases) {
        const fs::path log = bin.path() / "log";
        // Without this a run that starts no editor could pass on the line the run before it wrote.
        fs::remove(log);
        const int status = runTool(c.from, {"kept", "open"},
                                   {{"XDG_STATE_HOME", state.path().string()},
                                    {"HOME", home.path().string()},
                                    {"QUILDOT_TEST_LOG", log.string()},
                                    {"PATH", bin.path().string() + ":/usr/bin:/bin"}});
        EXPECT_EQ(status, 0) << c.from;
        EXPECT_EQ(readAll(c.lands / "KEPT001"), picture) << c.from;
        // The log is read as soon as runTool returns, so the editor must have run by the time the
        // command ends. KEPT001 is given by its bare name, which works only because the editor's
        // folder is the one the copy went into.
        EXPECT_EQ(readAll(log),
                  "--desktop --pointer --undo -- KEPT001 in " + c.lands.string() + "\n");
        fs::remove(c.lands / "KEPT001");
    }
    fs::permissions(dir.path() / "locked", fs::perms::owner_all);
}

#ifdef QUILDOT_TEST_GIO

// GDBus checks incoming calls against this description and answers a call with another method name
// or signature with an error itself. So onCall sees nothing but Notify with these eight arguments
// and can unpack them without a check.
const char* const introspection = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
  </interface>
</node>)";

// The arguments of one Notify call that the tests look at, copied out of the message so that they
// outlive it.
struct Notified {
    // 0 for a new notification, otherwise the id of the one it takes the place of.
    std::uint32_t replaces = 0;
    std::string icon;
    std::string summary;
    std::string body;
    // Keys and labels in turn, as sent: {"restore", "Restore"} is one button.
    std::vector<std::string> actions;
};

// A session bus of its own (dbus-daemon) with a notification service that records every
// notification and answers the first one with a click on `answer` ("restore"), or closes it
// (empty).
class NotificationService {
public:
    // The check for a bus comes before the context, loop and thread are made: the destructor does
    // not run for a constructor that throws, so nothing may need releasing at that point.
    // startService turns this exception into a skipped test.
    explicit NotificationService(std::string answer) : answer_(std::move(answer)) {
        if (!bus_.running()) throw std::runtime_error("no dbus-daemon");
        address_ = bus_.address();
        // A context of its own, so that calls are handled on the service's thread while the test's
        // thread is blocked waiting for a process.
        context_ = g_main_context_new();
        loop_ = g_main_loop_new(context_, FALSE);
        std::unique_lock lock(mutex_);
        thread_ = std::thread([this] { serve(); });
        // Returns once serve() has been through the name request, so a client can be given the
        // address at once. The predicate covers a wake without cause and a notify that comes
        // before the wait.
        ready_.wait(lock, [this] { return serving_; });
    }
    // The order matters: serve() uses the loop and the context until it returns, so they are
    // released only after the join. The bus itself is a member and goes after this body, when the
    // connection to it has been given up.
    ~NotificationService() {
        g_main_loop_quit(loop_);
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }
    // The thread and the registered object both hold `this`, so the service must stay where it was
    // built.
    NotificationService(const NotificationService&) = delete;
    NotificationService& operator=(const NotificationService&) = delete;

    [[nodiscard]] const std::string& address() const { return address_; }

    // The notifications so far, once there are `count` of them or `limit` has passed.
    std::vector<Notified> waitFor(std::size_t count, std::chrono::seconds limit) {
        // A limit that passes is no error here: the caller gets a copy of whatever has come so far
        // and has to check its size.
        std::unique_lock lock(mutex_);
        ready_.wait_for(lock, limit, [&] { return notified_.size() >= count; });
        return notified_;
    }

private:
    void serve() {
        // GDBus delivers an object's calls to the context that is the thread's default when the
        // object is registered, so this has to come before the registration. The pop at the end
        // must be on this same thread.
        g_main_context_push_thread_default(context_);
        // Connects to the given address and not to the session bus of the test's environment, so
        // the desktop's real notification service is never touched. The message bus flag makes
        // GDBus send the Hello that a bus expects before any other message.
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
            address_.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
        static const GDBusInterfaceVTable vtable{
            &NotificationService::onCall, nullptr, nullptr, {}};
        // `this` comes back as the `data` of onCall, which is static because GDBus calls a plain
        // function pointer.
        g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications",
                                          node->interfaces[0], &vtable, this, nullptr, nullptr);
        // The name is requested only after the object is registered, so a client that finds the
        // name also finds the object behind it.
        GVariant* owned = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 4U), nullptr,
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (owned != nullptr) g_variant_unref(owned);
        {
            // Set under the mutex so that the constructor cannot find it false and then go to
            // sleep after the notify has passed.
            const std::lock_guard lock(mutex_);
            serving_ = true;
        }
        ready_.notify_all();
        // Handles calls until the destructor quits the loop; onCall runs from inside this line.
        g_main_loop_run(loop_);
        g_dbus_node_info_unref(node);
        g_object_unref(connection);
        g_main_context_pop_thread_default(context_);
    }

    // Runs on the service's thread for each Notify. It replies, then records, then answers the
    // first notification with a signal, so by the time a test sees the record the reply has been
    // handed to the connection.
    static void onCall(GDBusConnection* connection, const gchar* sender, const gchar* path,
                       const gchar* interface, const gchar* /*method*/, GVariant* parameters,
                       GDBusMethodInvocation* invocation, gpointer data) {
        auto& self = *static_cast<NotificationService*>(data);
        const gchar* app = nullptr;
        Notified notified;
        const gchar* icon = nullptr;
        const gchar* summary = nullptr;
        const gchar* body = nullptr;
        const gchar** actions = nullptr;
        GVariant* hints = nullptr;
        gint32 timeout = 0;
        // "&s" lends pointers into `parameters`, so the texts are copied into `notified`. "^a&s"
        // allocates the array but not its strings, hence the plain g_free, and "@a{sv}" gives a
        // reference that has to be released.
        g_variant_get(parameters, "(&su&s&s&s^a&s@a{sv}i)", &app, &notified.replaces, &icon,
                      &summary, &body, &actions, &hints, &timeout);
        notified.icon = icon;
        notified.summary = summary;
        notified.body = body;
        for (const gchar** action = actions; *action != nullptr; ++action)
            notified.actions.emplace_back(*action);
        g_free(actions);
        g_variant_unref(hints);
        // A new notification gets the id 7 and a replacement keeps the id it names, so a client
        // that replaces its first one sends 7 back.
        const std::uint32_t id = notified.replaces != 0 ? notified.replaces : 7;
        // The reply goes out before the signal on the same connection: the client has to know the
        // id before it can tell that the signal is about its own notification.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
        bool first = false;
        {
            // Adding the record and asking whether it is the first are one step under the lock,
            // which is let go before waiters are woken and signals sent.
            const std::lock_guard lock(self.mutex_);
            self.notified_.push_back(notified);
            first = self.notified_.size() == 1;
        }
        self.ready_.notify_all();
        // Without this the second notification, the one that tells of the restored copy, would be
        // answered with a click too.
        if (!first) return;
        if (self.answer_.empty()) {
            // Sent to the caller alone, on the path and interface its call came in by.
            g_dbus_connection_emit_signal(connection, sender, path, interface, "NotificationClosed",
                                          g_variant_new("(uu)", id, 2U), nullptr);
        } else {
            g_dbus_connection_emit_signal(connection, sender, path, interface, "ActionInvoked",
                                          g_variant_new("(us)", id, self.answer_.c_str()), nullptr);
        }
    }

    // Set before the thread starts and not changed afterwards, so onCall reads it without the
    // lock.
    std::string answer_;
    PrivateSessionBus bus_;
    std::string address_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
    // Guards serving_ and notified_.
    std::mutex mutex_;
    // Signalled when serving_ turns true and after each record; the waiters tell the two apart by
    // their predicates.
    std::condition_variable ready_;
    bool serving_ = false;
    std::vector<Notified> notified_;
};

// Null when no bus could be started, which the tests turn into a skip. Other exceptions pass
// through and fail the test.
std::unique_ptr<NotificationService> startService(const std::string& answer) {
    try {
        return std::make_unique<NotificationService>(answer);
    } catch (const std::runtime_error&) {
        return nullptr;
    }
}

// A state folder in which nothing was kept yet gives an empty list. The order is the directory's
// own, so a caller may rely on it only for a single copy.
std::vector<fs::path> copiesIn(const fs::path& state) {
    std::vector<fs::path> copies;
    const fs::path kept = state / "quildot" / "kept";
    if (fs::exists(kept)) {
        for (const auto& entry : fs::directory_iterator(kept))
            copies.push_back(entry.path());
    }
    return copies;
}

// The editor ends with a painted picture: the copy it keeps is announced, and Restore puts it
// into the editor's folder under the first free KEPT name, which a second notification tells.
TEST(KeptAnnounce, TheEditorsCopyIsAnnouncedAndRestoreRestoresIt) {
    const std::unique_ptr<NotificationService> running = startService("restore");
    if (!running) GTEST_SKIP() << "no dbus-daemon here (Debian's package dbus)";
    NotificationService& service = *running;
    const TempDir dir;
    const TempDir state;
    // With KEPT001 in use the copy has to go to KEPT002, and the last check shows that this file
    // was not overwritten.
    dir.write("KEPT001", "taken");
    RunningSession::Options options;
    options.captureErrors = true;
    // The folder of the binary under test goes first on PATH, so a quildot-pic started by name is
    // this one and not an installed one.
    const std::string tools = fs::path(QUILDOT_PIC_BINARY).parent_path().string();
    options.environment = {{"DBUS_SESSION_BUS_ADDRESS", service.address()},
                           {"XDG_STATE_HOME", state.path().string()},
                           {"PATH", tools + ":" + std::getenv("PATH")}};
    // M paints a cell, which gives the picture the second colour the notification reports, and q
    // ends the editor, which is when the copy is kept.
    RunningSession session("x\rMq", dir.path(), options);
    ASSERT_EQ(session.waitFor(20s), 0) << session.errors();
    EXPECT_EQ(session.errors(), "");

    // The announcement may still be going on after the editor has ended, so the second
    // notification, which follows the answer to the first, is waited for here.
    const std::vector<Notified> notified = service.waitFor(2, 20s);
    ASSERT_EQ(notified.size(), 2u);
    const std::vector<fs::path> copies = copiesIn(state.path());
    ASSERT_EQ(copies.size(), 1u);
    const std::string copyName = copies[0].filename().string();
    EXPECT_EQ(notified[0].summary, "QUILDOT kept a copy of the picture");
    EXPECT_NE(notified[0].body.find(copyName + " (25 x 25, 2 colours)"), std::string::npos)
        << notified[0].body;
    EXPECT_NE(notified[0].body.find(dir.path().string()), std::string::npos) << notified[0].body;
    EXPECT_EQ(notified[0].actions, (std::vector<std::string>{"restore", "Restore"}));
    EXPECT_EQ(notified[0].icon, "org.quildot.Quildot");
    // 7 is the id onCall gave the first notification.
    EXPECT_EQ(notified[1].replaces, 7u) << "the first notification is replaced";
    EXPECT_EQ(notified[1].summary, "QUILDOT restored the kept copy");
    EXPECT_NE(notified[1].body.find("is now KEPT002 in"), std::string::npos) << notified[1].body;
    EXPECT_TRUE(notified[1].actions.empty());
    // The copy is read after the restore, so this also shows that it is still in the kept folder:
    // restoring copies the file and does not move it.
    EXPECT_EQ(dir.read("KEPT002"), readAll(copies[0]));
    EXPECT_EQ(dir.read("KEPT001"), "taken");
}

// Run by itself: a notification closed without a click restores nothing and the command ends;
// without a session bus it ends at once, having asked nobody.
TEST(KeptAnnounce, ClosedOrWithoutABusNothingIsRestored) {
    // An empty answer makes the service close the first notification instead of clicking its
    // button.
    const std::unique_ptr<NotificationService> running = startService("");
    if (!running) GTEST_SKIP() << "no dbus-daemon here (Debian's package dbus)";
    NotificationService& service = *running;
    const TempDir dir;
    const TempDir state;
    keepOneCopy(state, pictureFile(1, 1, {3}));
    // runTool removes a variable whose value is empty, so the second round runs with no bus
    // address at all.
    for (const std::string& bus : {service.address(), std::string()}) {
        // The command has to end because the notification was closed: a run still going after 20 s
        // is killed by runTool and gives -1, not 0.
        EXPECT_EQ(
            runTool(dir.path(), {"kept", "announce", "1", "--wait", "30"},
                    {{"XDG_STATE_HOME", state.path().string()}, {"DBUS_SESSION_BUS_ADDRESS", bus}}),
            0)
            << bus;
    }
    // Both runs have ended by now, so exactly one notification means that the run without a bus
    // sent none.
    EXPECT_EQ(service.waitFor(1, 1s).size(), 1u) << "the one with the bus";
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

#endif

} // namespace
} // namespace quildot::testing
