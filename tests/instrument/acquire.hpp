#pragma once
// One acquisition as a worker drives it, with every pause at zero, for the
// tests against the simulated instrument: the shell sync, identification,
// the help check, the zero offset, the sweep set-up with the text scan, one
// frame and `resume`.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "instrument/identify.hpp"
#include "instrument/profile.hpp"
#include "instrument/scanraw.hpp"
#include "instrument/shell.hpp"
#include "instrument/shell_sync.hpp"
#include "instrument/sweep_setup.hpp"

namespace vorlix::instrument::drive {

using std::chrono::milliseconds;
constexpr milliseconds NO_PAUSE{0};
// A fixed marker, so the commands received are known exactly.
constexpr std::string_view MARKER = "vorlix-sync-0000beef";

struct Outcome {
    DeviceIdentity identity;
    ScanProfile profile;
    std::vector<Sample> samples;
};

struct Acquisition {
    std::expected<Outcome, AcquisitionError> result;
    std::optional<std::expected<std::string, TransportError>> resume;  // once the sweep set-up began
    std::vector<std::uint64_t> progress;
};

// One acquisition as a worker drives it, with every pause at zero.
inline Acquisition acquire(ShellConnection& shell, const ScanRequest& request, bool enable_ultra_mode,
                           bool legacy_pre_scan = true) {
    Acquisition run{std::unexpected(AcquisitionError(AcquisitionError::MissingIdentity{})), std::nullopt, {}};
    auto fail = [&](AcquisitionError error) {
        run.result = std::unexpected(std::move(error));
        return std::move(run);
    };
    if (auto synced = sync_shell(shell, MARKER); !synced) return fail(synced.error());
    auto version = run_command(shell, "version", NO_PAUSE, NO_PAUSE);
    if (!version) return fail(version.error());
    auto info = run_command(shell, "info", NO_PAUSE, NO_PAUSE);
    if (!info) return fail(info.error());
    auto identity = identify_device(*version, *info);
    if (!identity) return fail(identity.error());
    auto profile = select_scan_profile(identity->is_ultra, identity->revision, request, enable_ultra_mode);
    if (!profile) return fail(RawScanError(RawScanError::InvalidRequest{profile.error()}));
    auto help = run_command(shell, "help", NO_PAUSE, NO_PAUSE);
    if (!help) return fail(help.error());
    if (auto listed =
            check_required_commands(*help, identity->family(), profile->ultra_mode, legacy_pre_scan);
        !listed) {
        return fail(listed.error());
    }
    if (auto zero = configure_zero_offset(shell, request, profile->zero_offset, NO_PAUSE, NO_PAUSE); !zero) {
        return fail(zero.error());
    }

    auto swept =
        configure_sweep(shell, request, legacy_pre_scan, 0, SweepPacing{NO_PAUSE, NO_PAUSE, *profile});
    std::expected<std::vector<Sample>, AcquisitionError> samples =
        std::unexpected(AcquisitionError::MissingIdentity{});
    if (swept) {
        samples = read_scanraw_frame(shell, request, profile->zero_offset, FrequencyAxis::Firmware,
                                     [&](std::uint64_t r, std::uint64_t n) {
                                         run.progress.push_back(scanraw_progress_percent(r, n));
                                     });
    } else {
        samples = std::unexpected(std::move(swept.error()));
    }
    run.resume = command_checked(shell, "resume", NO_PAUSE, NO_PAUSE);
    if (!samples) return fail(std::move(samples.error()));
    run.result = Outcome{std::move(*identity), *profile, std::move(*samples)};
    return run;
}

}  // namespace vorlix::instrument::drive
