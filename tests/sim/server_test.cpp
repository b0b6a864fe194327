// The simulated instrument on the wire: TCP sessions, the pty, faults that
// act on the connection itself, and the vorlix-sim executable.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include "sim/peer.hpp"
#include "sim/sim.hpp"

// posix_spawn below passes the test's own environment on to the child.
extern char** environ;

namespace vorlix::sim {
namespace {

using test::Peer;
using namespace std::chrono_literals;

// 20 bytes, which the byte-count faults below include.
const std::string greeting = "\r\ntinySA Shell\r\nch> ";

TEST(SimServer, ServesOneTcpSessionAtATimeOverOneInstrument) {
    Options o;
    o.banner = true;
    // The server picks its own port, which port() reports.
    auto server = Server::start_tcp(o);
    ASSERT_TRUE(server);
    ASSERT_NE(server->port(), 0);
    auto first = Peer::tcp(server->port());
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.read_until("ch> "), greeting);
    EXPECT_EQ(first.command("zero 150"), "zero 150\r\nch> ");

    // A second client waits in the backlog until the first one leaves.
    auto second = Peer::tcp(server->port());
    ASSERT_TRUE(second.ok());
    // The second connection is accepted by the kernel but gets no greeting while the first session
    // lasts.
    EXPECT_EQ(second.read_for(200ms), "");
    { auto gone = std::move(first); }
    EXPECT_EQ(second.read_until("ch> "), greeting);
    // The instrument kept its zero offset across the sessions.
    EXPECT_EQ(second.command("zero"), "zero\r\nusage: zero {level}\r\n150dBm\r\nch> ");
    EXPECT_EQ(server->sessions_started(), 2u);
    // The command log spans both sessions, in the order the lines arrived.
    EXPECT_EQ(server->commands(), (std::vector<std::string>{"zero 150", "zero"}));
    EXPECT_EQ(server->state().zero_offset, 150u);
}

TEST(SimServer, ServesTheShellOverAPty) {
    Options o;
    // This model's version reply, checked below, has no hardware line.
    o.model = Model::Basic;
    auto server = Server::start_pty(o);
    ASSERT_TRUE(server);
    auto peer = Peer::pty(server->slave_path());
    ASSERT_TRUE(peer.ok());
    // The program claims its port exclusively; the claim must not outlive
    // its use, or the program could not open the line again.
    ASSERT_EQ(::ioctl(peer.fd(), TIOCEXCL), 0);
    EXPECT_EQ(peer.read_until("ch> "), greeting);
    EXPECT_EQ(peer.command("version"), "version\r\ntinySA_v1.4-240-gf5d5bed\r\nch> ");
    int exclusive = -1;
    ASSERT_EQ(::ioctl(peer.fd(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    const std::string line = "scanraw 0 350000000 1000";
    const std::string reply = peer.command(line);
    // Echo plus "\r\n", a frame of "{" + 1000 records × 3 + "}" = 3002 bytes, then the 4-byte
    // prompt.
    ASSERT_EQ(reply.size(), line.size() + 2 + 3002 + 4);
    const auto frame = server->last_frame();
    EXPECT_EQ(reply.substr(line.size() + 2, 3002), std::string(frame.begin(), frame.end()));
    EXPECT_EQ(server->sweeps_served(), 1u);
}

TEST(SimServer, LiftsTheExclusiveClaimWhileALongReplyWaitsForItsReader) {
    auto server = Server::start_pty({});
    ASSERT_TRUE(server);
    auto peer = Peer::pty(server->slave_path());
    ASSERT_TRUE(peer.ok());
    EXPECT_EQ(peer.read_until("ch> "), greeting);
    // Far more than the line buffers hold, so the server is left waiting to
    // write while the program is away.
    const std::string line = "scanraw 240000000 800000000 200000";
    peer.send(line + "\r");
    EXPECT_EQ(peer.read_exactly(line.size() + 3), line + "\r\n{");
    // Claims the line again while the server is blocked writing, then polls every 10 ms, up to
    // PATIENCE, until the claim reads 0.
    ASSERT_EQ(::ioctl(peer.fd(), TIOCEXCL), 0);
    int exclusive = 1;
    const auto deadline = std::chrono::steady_clock::now() + vorlix::test::PATIENCE;
    while (exclusive != 0 && std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(::ioctl(peer.fd(), TIOCGEXCL, &exclusive), 0);
        if (exclusive != 0) ::usleep(10'000);
    }
    EXPECT_EQ(exclusive, 0);
    const std::string rest = peer.read_until("}ch> ");
    // The rest is 3 × 200000 record bytes, "}" and "ch> ".
    EXPECT_EQ(rest.size(), 3u * 200000u + 5u);
}

TEST(SimServer, WaitsForCommandsAndSweeps) {
    auto server = Server::start_tcp({});
    ASSERT_TRUE(server);
    auto peer = Peer::tcp(server->port());
    // Nothing has been sent yet, so the wait runs out after 20 ms.
    EXPECT_FALSE(server->wait_for_command("scanraw", 20ms));
    peer.send("scanraw 240000000 800000000 20000\r");
    // A prefix of the logged line is enough to match.
    EXPECT_TRUE(server->wait_for_command("scanraw 240", vorlix::test::PATIENCE));
    EXPECT_TRUE(server->wait_for_sweeps(1, vorlix::test::PATIENCE));
    // Only one sweep was requested, so a second never arrives.
    EXPECT_FALSE(server->wait_for_sweeps(2, 20ms));
    // 33-character line plus "\r\n" (35), "{" + 60000 record bytes + "}" (60002), prompt (4).
    EXPECT_EQ(peer.read_until("}ch> ").size(), 35u + 60002u + 4u);
}

TEST(SimServer, ConnectionFaultsActOnTheWire) {
    struct Case {
        const char* name;
        bool pty;
        std::function<void(Faults&)> fault;
        std::string line;
        std::string received;
        bool ends;
    };
    const std::vector<Case> cases{
        {"disconnect tcp", false, [](Faults& f) { f.disconnect_after_bytes = 32; }, "version",
         "version\r\ntin", true},
        {"disconnect pty", true, [](Faults& f) { f.disconnect_after_bytes = 32; }, "version",
         "version\r\ntin", true},
        {"stall tcp", false, [](Faults& f) { f.stall_command = "zero"; }, "zero", "zero", false},
        {"stall pty", true, [](Faults& f) { f.stall_command = "zero"; }, "zero", "zero", false},
    };
    for (const auto& c : cases) {
        Options o;
        o.banner = true;
        c.fault(o.faults);
        auto server = c.pty ? Server::start_pty(o) : Server::start_tcp(o);
        ASSERT_TRUE(server) << c.name;
        auto peer = c.pty ? Peer::pty(server->slave_path()) : Peer::tcp(server->port());
        EXPECT_EQ(peer.read_until("ch> "), greeting) << c.name;
        peer.send(c.line + "\r");
        // A reply that ends is read to its end; a stalled one up to its
        // echo, then for a while in which nothing more may come.
        std::string received = c.ends ? peer.read_for(vorlix::test::PATIENCE) : peer.read_until(c.received);
        if (!c.ends) received += peer.read_for(300ms);
        EXPECT_EQ(received, c.received) << c.name;
        // Only the disconnect cases reach end of stream.
        EXPECT_EQ(peer.at_end(), c.ends) << c.name;
        // For a stalled TCP session, the next client must still be served once this one closes.
        if (!c.pty && !c.ends) {
            // A stalled session ends with its client; the next one is served.
            { auto gone = std::move(peer); }
            auto next = Peer::tcp(server->port());
            EXPECT_EQ(next.read_until("ch> "), greeting) << c.name;
        }
    }
}

// A frame read off the wire while the host typed into it: the records, the
// echoed bytes found between them, and what followed the "}".
struct TypedFrame {
    // Records counted, with their 2 level bytes skipped. Level bytes can look like "}" or "x", so
    // they must not be read as frame bytes.
    std::uint64_t records = 0;
    std::string echo, after;
    bool closed = false;
};

// Starts after the first "{". An "x" with two bytes after it counts as a record, a "}" outside a
// record ends the frame and the rest goes to `after`, and any other byte counts as echo. Without
// "{" an empty, unclosed frame is returned.
TypedFrame take_frame(const std::string& wire) {
    TypedFrame f;
    std::size_t i = wire.find('{');
    if (i == std::string::npos) return f;
    for (++i; i < wire.size(); ++i) {
        if (wire[i] == 'x' && i + 2 < wire.size()) {
            ++f.records;
            i += 2;
        } else if (wire[i] == '}') {
            f.closed = true;
            f.after = wire.substr(i + 1);
            break;
        } else {
            f.echo += wire[i];
        }
    }
    return f;
}

TEST(SimServer, ALineReadDuringATimedFrameEndsItEarly) {
    struct Case {
        std::string line, after;
        std::uint64_t aborts;
    };
    const std::vector<Case> cases{
        {"abort", "ch> ", 1},
        {"version", "tinySA4_v1.4-240-gf5d5bed\r\nHW Version:V0.4.5.1 \r\nch> ", 1},
        {"sweep", "0 800000000 450\r\nch> ", 1},
    };
    for (const auto& c : cases) {
        Options o;
        // 1 ms per point makes the frame timed, and the 10 ms shell wait lets the shell read typed
        // lines while measuring.
        o.point_time = 1ms;
        o.shell_wait = 10ms;
        auto server = Server::start_tcp(o);
        auto peer = Peer::tcp(server->port());
        // A hundred seconds of measuring: only the line can end it in time.
        const std::string scan = "scanraw 0 800000000 100000";
        peer.send(scan + "\r");
        // The first frame write is 61 bytes: "{" plus 20 records. This is why 20 is added to the
        // records counted later.
        EXPECT_EQ(peer.read_exactly(scan.size() + 2 + 61).substr(0, scan.size() + 3), scan + "\r\n{");
        EXPECT_TRUE(server->measuring());
        peer.send(c.line + "\r");
        // The "{" was consumed with the first write, so it is put back for take_frame.
        const TypedFrame f = take_frame("{" + peer.read_until(c.after));
        EXPECT_TRUE(f.closed) << c.line;
        // The typed line's echo and line end appear between records, inside the frame.
        EXPECT_EQ(f.echo, c.line + "\r\n");
        // After the "}" comes the line's own reply, with no second echo. For "abort" that is just
        // the prompt.
        EXPECT_EQ(f.after, c.after);
        EXPECT_GE(f.records + 20, 20u);
        EXPECT_LT(f.records + 20, 100000u);
        EXPECT_EQ(server->measurements_aborted(), c.aborts);
        EXPECT_FALSE(server->measuring());
        const auto frame = server->last_frame();
        // The ledger frame is both braces plus every record sent, including the first 20.
        EXPECT_EQ(frame.size(), 2 + 3 * (f.records + 20)) << c.line;
        // Nothing more: the ended frame gets no prompt of its own.
        EXPECT_EQ(peer.read_for(100ms), "");
        // "abort" with no measurement running is a plain command and leaves the abort count
        // unchanged.
        EXPECT_EQ(peer.command("abort"), "abort\r\nch> ");
        EXPECT_EQ(server->measurements_aborted(), c.aborts);
    }
}

TEST(SimServer, TheShellReadsNoLineDuringItsWaitForTheSweepThread) {
    Options o;
    o.point_time = 1ms;
    // The shell waits longer than any read here, so the frame must end on its own before "abort"
    // is even read.
    o.shell_wait = vorlix::test::PATIENCE * 2;
    auto server = Server::start_tcp(o);
    auto peer = Peer::tcp(server->port());
    const std::string scan = "scanraw 0 800000000 2000";
    peer.send(scan + "\r");
    EXPECT_EQ(peer.read_exactly(scan.size() + 3), scan + "\r\n{");
    // Typed while the shell still waits: neither echoed nor read before the
    // frame has ended on its own.
    peer.send("abort\r");
    const std::string rest = peer.read_until("}ch> abort\r\nch> ");
    // 2000 records × 3, "}", "ch> ", the late "abort\r\n" echo (7) and its prompt (4).
    EXPECT_EQ(rest.size(), 3u * 2000u + 1u + 4u + 7u + 4u) << rest.substr(rest.size() - 20);
    EXPECT_EQ(server->measurements_aborted(), 0u);
}

TEST(SimServer, AFrameRunsOnAfterItsClientOnlyWhenAsked) {
    for (bool run_on : {true, false}) {
        Options o;
        o.point_time = 1ms;
        o.run_on = run_on;
        auto server = Server::start_tcp(o);
        const std::string scan = "scanraw 0 800000000 1000";
        std::string first;
        {
            auto peer = Peer::tcp(server->port());
            peer.send(scan + "\r");
            // Only the first 61-byte write of the frame is read before the client leaves.
            first = peer.read_exactly(scan.size() + 2 + 61);
        }
        auto next = Peer::tcp(server->port());
        if (run_on) {
            // The rest of the frame comes first, then the shell is as before.
            const TypedFrame f = take_frame(first.substr(scan.size() + 2) + next.read_until("}ch> "));
            EXPECT_EQ(f.records, 1000u);
            EXPECT_EQ(f.echo, "");
            EXPECT_EQ(f.after, "ch> ");
            EXPECT_EQ(server->measurements_aborted(), 0u);
        } else {
            // Without run_on the frame is abandoned, which counts as one abort.
            EXPECT_TRUE(server->wait_for_aborts(1, vorlix::test::PATIENCE));
        }
        // The sweep settings are untouched either way, and only one sweep is served.
        EXPECT_EQ(next.command("sweep"), "sweep\r\n0 800000000 450\r\nch> ") << run_on;
        EXPECT_EQ(server->sweeps_served(), 1u);
    }
}

// A bridge passes on what the host sent before it went: a line typed while
// the shell waits on a measurement, just before the host closes with the
// frame unread, still reaches the shell and takes effect.
TEST(SimServer, LinesSentJustBeforeTheClientGoesReachTheShell) {
    Options o;
    o.point_time = 1ms;
    auto server = Server::start_tcp(o);
    ASSERT_TRUE(server);
    const std::string scan = "scanraw 0 800000000 1000";
    {
        auto peer = Peer::tcp(server->port());
        peer.send(scan + "\r");
        EXPECT_EQ(peer.read_exactly(scan.size() + 2 + 61).size(), scan.size() + 2 + 61);
        // Sent while the frame is still being written, just before the connection closes.
        peer.send("sweep start 100000000\r");
    }
    EXPECT_TRUE(server->wait_for_command("sweep start", vorlix::test::PATIENCE));
    auto next = Peer::tcp(server->port());
    // The start value typed into the closed session has taken effect.
    EXPECT_EQ(next.command("sweep"), "sweep\r\n100000000 800000000 450\r\nch> ");
}

// Runs vorlix-sim with `args`, its standard output on a pipe.
struct Child {
    // The binary path becomes argv[0]. The child's standard output is the pipe's write end, and
    // the read end is closed in the child.
    explicit Child(std::vector<std::string> args) {
        args.insert(args.begin(), VORLIX_BINARY_DIR "/vorlix-sim");
        int fds[2];
        // If the pipe fails, pid and out stay -1, so the destructor does nothing and first_line
        // reads nothing.
        if (::pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<char*> argv;
        // The strings in args outlive the spawn call, so pointers to their data are enough.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out = fds[0];
    }
    ~Child() {
        // A child that was not reaped by stop() is killed and waited for.
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (out >= 0) ::close(out);
    }
    std::string first_line() {
        std::string line;
        pollfd pfd{out, POLLIN, 0};
        char ch;
        const int wait_ms = static_cast<int>(vorlix::test::PATIENCE.count());
        while (::poll(&pfd, 1, wait_ms) > 0 && ::read(out, &ch, 1) == 1 && ch != '\n') line += ch;
        return line;
    }
    // Sends `signal` and returns the exit status (or -1).
    int stop(int signal) {
        // Signal 0 sends nothing and only waits for the child to exit on its own.
        if (signal != 0) ::kill(pid, signal);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + vorlix::test::PATIENCE;
        while (std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                // Clearing pid keeps the destructor from killing a process that has already been
                // reaped.
                pid = -1;
                // A child ended by a signal gives -1, as does one that does not exit before
                // PATIENCE runs out.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            ::usleep(10'000);
        }
        return -1;
    }

    pid_t pid = -1;
    int out = -1;
};

TEST(SimExecutable, ServesOverTcpUntilTerminated) {
    // One file per test process, so that runs side by side keep apart.
    const std::string log = VORLIX_BINARY_DIR "/sim_exe_test." + std::to_string(::getpid()) + ".log";
    std::remove(log.c_str());
    Child child({"--tcp", "0", "--model", "basic", "--seed", "5", "--fault", "zero-readback=99", "--log", log,
                 "--banner", "--stale", "ch> \\x63h> \\\\\\r\\n"});
    const std::string line = child.first_line();
    ASSERT_TRUE(line.starts_with("listening on 127.0.0.1:")) << line;
    // The port is whatever follows the last ":" on the first line.
    const auto port = static_cast<std::uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));
    {
        auto peer = Peer::tcp(port);
        // The stale text arrives before the greeting.
        EXPECT_EQ(peer.read_until(greeting), "ch> ch> \\\r\n" + greeting);
        EXPECT_EQ(peer.command("zero"), "zero\r\nusage: zero {level}\r\n99dBm\r\nch> ");
        EXPECT_EQ(peer.command("version"), "version\r\ntinySA_v1.4-240-gf5d5bed\r\nch> ");
    }
    // SIGTERM must end the process with exit status 0.
    EXPECT_EQ(child.stop(SIGTERM), 0);
    std::ifstream in(log);
    std::stringstream logged;
    logged << in.rdbuf();
    // The log holds each command line, one per line.
    EXPECT_EQ(logged.str(), "zero\nversion\n");
    std::remove(log.c_str());
}

TEST(SimExecutable, ServesOverAPtyAndRefusesBadOptions) {
    Child child({"--pty", "--model", "zs407"});
    const std::string path = child.first_line();
    // In pty mode the first line printed is the slave device path.
    ASSERT_TRUE(path.starts_with("/dev/")) << path;
    auto peer = Peer::pty(path);
    EXPECT_EQ(peer.read_until("ch> "), greeting);
    EXPECT_TRUE(peer.command("version").find("HW Version:V0.5.4 max2871 \r\n") != std::string::npos);
    EXPECT_EQ(child.stop(SIGINT), 0);

    const std::vector<std::vector<std::string>> refused_options{
        {"--model", "zs999"},  {"--fault", "explode"},  {"--tcp"},
        {"--tcp", "70000"},    {"--tcp", ""},           {"--tcp", "-1"},
        {"--seed", "-1"},      {"--seed", "7x"},        {"--log", VORLIX_BINARY_DIR "/no/such/dir/sim.log"},
        {"--stale", "\\q"},    {"--stale", "\\x4"},     {"--point-us", "x"},
        {"--repeat-us", "-1"}, {"--shell-wait-ms", ""}, {"--key-after", "k"},
    };
    for (const auto& bad : refused_options) {
        Child refused(bad);
        // Each refused option must make the process exit with status 2 without a signal being
        // sent.
        EXPECT_EQ(refused.stop(0), 2) << bad.front() << " " << bad.back();
    }
}

TEST(SimExecutable, HelpNamesEveryOptionAndFault) {
    Child child({"--help"});
    std::string out;
    // The help is read line by line until an empty line or the end of output.
    for (std::string line = child.first_line(); !line.empty(); line = child.first_line()) out += line + "\n";
    EXPECT_EQ(child.stop(0), 0);
    for (const char* option : {"--tcp PORT", "--pty", "--model M", "--seed N", "--omit-revision",
                               "--log FILE", "--point-us N", "--repeat-us N", "--run-on", "--banner",
                               "--stale TEXT", "--shell-wait-ms N", "--key-after K", "--like-instrument"})
        EXPECT_NE(out.find(std::string("  ") + option), std::string::npos) << option;
    // The fault help appears verbatim inside the program's help.
    EXPECT_NE(out.find(fault_help()), std::string::npos) << out;
}

}  // namespace
}  // namespace vorlix::sim
