// vorlix-sim: serves the simulated instrument until SIGINT or SIGTERM.
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "sim/sim.hpp"

namespace {

// Printed after every argument error by fail, and together with OPTIONS_HELP and the fault list
// for -h or --help.
constexpr const char* USAGE =
    "usage: vorlix-sim [--tcp PORT | --pty] [--model basic|zs405|zs406|zs407] [--seed N]\n"
    "                  [--omit-revision] [--fault NAME[=ARG]]... [--log FILE]\n"
    "                  [--point-us N] [--repeat-us N] [--run-on] [--banner] [--stale TEXT]\n"
    "                  [--shell-wait-ms N] [--key-after K] [--like-instrument]\n";

// Defaults appear in parentheses. The --like-instrument line restates the four settings main
// applies for that flag, so the two must change together.
constexpr const char* OPTIONS_HELP =
    "Serves a simulated tinySA shell until SIGINT or SIGTERM.\n"
    "  --tcp PORT        listen on 127.0.0.1:PORT (0, the default, lets the system choose)\n"
    "  --pty             serve a pseudo-terminal and print its path\n"
    "  --model M         the instrument: basic, zs405 (default), zs406 or zs407\n"
    "  --seed N          seed of the simulated spectrum (1)\n"
    "  --omit-revision   an Ultra whose replies name no hardware revision\n"
    "  --log FILE        append every command line received to FILE\n"
    "  --point-us N      measurement time of each sweep point in microseconds (0)\n"
    "  --repeat-us N     extra time per point for each repeat above 1, in microseconds (0)\n"
    "  --run-on          a scan goes on after its client has gone; its output comes first\n"
    "                    at the next connection\n"
    "  --banner          send \"\\r\\ntinySA Shell\\r\\nch> \" at each TCP connection (the pty\n"
    "                    always sends it once when opened)\n"
    "  --stale TEXT      send TEXT at each connection before anything else; \\r \\n \\\\ \\xNN\n"
    "                    stand for their bytes\n"
    "  --shell-wait-ms N how long the shell waits for a sweep command before it reads\n"
    "                    new lines (5000)\n"
    "  --key-after K     a key on the instrument after K points ends each frame early\n"
    "                    (the same as --fault abort=K)\n"
    "  --like-instrument the instrument's pace and sessions: --point-us 100 --repeat-us 111\n"
    "                    --run-on --banner\n";

// Same whole-word rule as the fault parser, taking a C string from argv: "--seed 12abc" fails, and
// so does "--tcp 70000", which is past uint16_t.
template <typename T>
bool parse_number(const char* text, T& value) {
    const std::string_view s = text;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return !s.empty() && ec == std::errc{} && end == s.data() + s.size();
}

// On an unknown name this returns false and leaves `model` as it was.
bool parse_model(std::string_view text, vorlix::sim::Model& model) {
    using vorlix::sim::Model;
    if (text == "basic")
        model = Model::Basic;
    else if (text == "zs405")
        model = Model::UltraZS405;
    else if (text == "zs406")
        model = Model::UltraZS406;
    else if (text == "zs407")
        model = Model::UltraZS407;
    else
        return false;
    return true;
}

// C-style escapes of a --stale value: \r \n \\ and \xNN (two hex digits).
bool unescape(std::string_view text, std::string& bytes) {
    // Clearing first makes a repeated --stale replace the earlier value instead of extending it.
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes += text[i];
            continue;
        }
        // A backslash as the last character has nothing to escape, so the whole text is rejected.
        if (++i == text.size()) return false;
        switch (text[i]) {
            case 'r': bytes += '\r'; break;
            case 'n': bytes += '\n'; break;
            case '\\': bytes += '\\'; break;
            case 'x': {
                unsigned value = 0;
                // Two characters must follow the 'x'. For a trailing "\x4", i + 2 reaches the size
                // and the text is rejected.
                if (i + 2 >= text.size()) return false;
                // Reads exactly two hex digits: "\x0a" yields byte 10, while "\x4g" stops after
                // one digit and is rejected.
                const auto [end, ec] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
                if (ec != std::errc{} || end != text.data() + i + 3) return false;
                bytes += static_cast<char>(value);
                // Skips the two digits; the loop's own increment then steps past the second one.
                i += 2;
                break;
            }
            default: return false;
        }
    }
    return true;
}

// Status 2 marks a usage error, distinct from the 1 returned when the server cannot start.
int fail(const std::string& message) {
    std::fprintf(stderr, "vorlix-sim: %s\n%s", message.c_str(), USAGE);
    return 2;
}

}  // namespace

// Options take effect in command-line order. Value options consume the next word, and the stop
// signals are blocked before the server starts.
int main(int argc, char** argv) {
    vorlix::sim::Options options;
    bool pty = false;
    std::uint16_t tcp_port = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Checked before matching any value option, so argv[++i] below always exists. The flags
        // above never look at it.
        const bool has_value = i + 1 < argc;
        if (arg == "--pty") {
            pty = true;
        } else if (arg == "--omit-revision") {
            options.omit_revision = true;
        } else if (arg == "--run-on") {
            options.run_on = true;
        } else if (arg == "--banner") {
            options.banner = true;
        } else if (arg == "--like-instrument") {
            // Sets four options at once. A later --point-us or --repeat-us still overrides these
            // times, since arguments apply in order.
            options.point_time = std::chrono::microseconds(100);
            options.repeat_time = std::chrono::microseconds(111);
            options.run_on = true;
            options.banner = true;
        } else if (arg == "-h" || arg == "--help") {
            std::fputs(USAGE, stdout);
            std::fputs(OPTIONS_HELP, stdout);
            std::fputs(vorlix::sim::fault_help(), stdout);
            return 0;
        } else if (!has_value) {
            return fail("missing value or unknown option: " + std::string(arg));
        } else if (arg == "--tcp") {
            // Port 0 lets the system choose; the port actually used is printed once serving
            // starts.
            if (!parse_number(argv[++i], tcp_port)) return fail("bad port");
        } else if (arg == "--model") {
            if (!parse_model(argv[++i], options.model)) return fail("unknown model");
        } else if (arg == "--seed") {
            if (!parse_number(argv[++i], options.seed)) return fail("bad seed");
        } else if (arg == "--fault") {
            std::string error;
            // Each --fault adds to the same Faults record, so faults combine. The error text from
            // apply_fault is passed on unchanged.
            if (!vorlix::sim::apply_fault(argv[++i], options.faults, error)) return fail(error);
        } else if (arg == "--point-us" || arg == "--repeat-us") {
            std::uint32_t us = 0;
            // Microseconds go through 32 bits, so the longest accepted time is 4294967295 µs,
            // about 71 minutes.
            if (!parse_number(argv[++i], us)) return fail("bad time for " + std::string(arg));
            (arg == "--point-us" ? options.point_time : options.repeat_time) = std::chrono::microseconds(us);
        } else if (arg == "--shell-wait-ms") {
            std::uint32_t ms = 0;
            if (!parse_number(argv[++i], ms)) return fail("bad shell wait");
            options.shell_wait = std::chrono::milliseconds(ms);
        } else if (arg == "--stale") {
            if (!unescape(argv[++i], options.stale)) return fail("bad escape in --stale");
        } else if (arg == "--key-after") {
            std::uint64_t k = 0;
            if (!parse_number(argv[++i], k)) return fail("bad point count for --key-after");
            // Sets the same field as --fault abort=K, so whichever comes later on the line wins.
            options.faults.abort_after_records = k;
        } else if (arg == "--log") {
            // Append mode keeps any existing content. The stream here is only a check that the
            // file can be opened, and it closes at once.
            options.log_path = argv[++i];
            // A log that silently stays empty would pass for a program that
            // sent nothing.
            if (!std::ofstream(options.log_path, std::ios::app))
                return fail("cannot open log: " + options.log_path);
        } else {
            return fail("unknown option: " + std::string(arg));
        }
    }

    // Block the stop signals before the serving thread starts, so it inherits
    // the mask and only sigwait below receives them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    // An empty result means serving could not start. The reason printed is whatever errno holds
    // after the attempt.
    auto server =
        pty ? vorlix::sim::Server::start_pty(options) : vorlix::sim::Server::start_tcp(options, tcp_port);
    if (!server) {
        std::fprintf(stderr, "vorlix-sim: cannot start: %s\n", std::strerror(errno));
        return 1;
    }
    if (pty)
        std::printf("%s\n", server->slave_path().c_str());
    else
        std::printf("listening on 127.0.0.1:%u\n", static_cast<unsigned>(server->port()));
    // Without the flush, stdout to a pipe would hold the path or port, and a process waiting for
    // that line would not see it.
    std::fflush(stdout);

    int signal = 0;
    // Blocks until SIGINT or SIGTERM arrives. Either one ends the program with status 0; the
    // signal number is not used.
    sigwait(&stop_signals, &signal);
    return 0;
}
