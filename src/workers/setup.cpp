/*
 * Runs the set-up that both workers share, from the configuration check to a configured sweep and
 * the closing `resume`. `run_acquisition_sequence` drives it. `open_checked_connection` validates
 * and opens the link. `prepare_instrument` then syncs the shell, identifies the instrument (with
 * one retry), checks the model and the help listing, logs diagnostics and sets the zero offset;
 * after that `configure_sweep` and the caller's sweeps run. Every outcome from the sweep set-up on
 * goes through `resume_after`, except a failure after a triggered interrupt, which writes stop
 * commands without waiting for replies. Statuses leave through the `StatusSink`, and errors travel
 * as `AcquisitionError` until they become display texts.
 */
#include "workers/setup.hpp"

#include <fmt/format.h>

#include "base/log.hpp"
#include "base/text.hpp"
#include "config/validate.hpp"
#include "instrument/identify.hpp"
#include "instrument/profile.hpp"
#include "instrument/shell_sync.hpp"
#include "instrument/sweep_setup.hpp"
#include "instrument/sweep_setup_parse.hpp"
#include "instrument/transport.hpp"

namespace vorlix::workers {

using instrument::AcquisitionError;
using instrument::DeviceIdentity;
using instrument::ShellConnection;

namespace {

// A failed identification try; only a try whose link worked may be repeated.
struct TryFailure {
    // The failure reported when no retry follows, or when the retry also fails.
    AcquisitionError error;
    // False when a command could not be run at all; true when replies came back but were blank or
    // did not identify a device, since the link itself still answers.
    bool retryable;
};

// A failed `version` command stops the try before `info` is sent. Replies that are empty after
// Unicode whitespace trimming count as missing identity.
std::expected<DeviceIdentity, TryFailure> identify_once(ShellConnection& shell, const Pacing& pacing) {
    // Both commands go out before the replies are judged.
    auto version = instrument::run_command(shell, "version", pacing.command_delay, pacing.settle_delay);
    if (!version) return std::unexpected(TryFailure{std::move(version.error()), false});
    auto info = instrument::run_command(shell, "info", pacing.command_delay, pacing.settle_delay);
    if (!info) return std::unexpected(TryFailure{std::move(info.error()), false});
    if (base::trim_unicode_whitespace(*version).empty() || base::trim_unicode_whitespace(*info).empty()) {
        return std::unexpected(TryFailure{AcquisitionError::MissingIdentity{}, true});
    }
    auto identity = instrument::identify_device(std::move(*version), std::move(*info));
    if (!identity) return std::unexpected(TryFailure{identity.error(), true});
    return std::move(*identity);
}

// Makes at most two tries. A non-retryable first failure is returned at once. A retryable one is
// logged, posts a retry status and tries again, and the second try's error is returned whatever
// its kind.
std::expected<DeviceIdentity, AcquisitionError> identify_with_retry(ShellConnection& shell,
                                                                    const Pacing& pacing,
                                                                    const StatusSink& post) {
    auto first = identify_once(shell, pacing);
    if (first) return std::move(*first);
    if (!first.error().retryable) return std::unexpected(std::move(first.error().error));
    base::log(
        base::Level::Warn, ACQUISITION_LOG_TARGET,
        fmt::format("instrument identification failed; retrying once: {}", first.error().error.display()));
    post(Status::Text{"Retrying instrument identification"});
    auto second = identify_once(shell, pacing);
    if (second) return std::move(*second);
    return std::unexpected(std::move(second.error().error));
}

// `Auto` accepts any detected family. `Ultra` expects the Ultra family, and any other configured
// model expects Basic. For example, configured `Ultra` with a detected Basic yields
// `UnexpectedModel{Ultra, Basic}`.
std::expected<void, AcquisitionError> check_model(config::DeviceModel configured,
                                                  instrument::InstrumentFamily detected) {
    using instrument::InstrumentFamily;
    if (configured == config::DeviceModel::Auto) return {};
    const InstrumentFamily expected =
        configured == config::DeviceModel::Ultra ? InstrumentFamily::Ultra : InstrumentFamily::Basic;
    if (expected == detected) return {};
    return std::unexpected(AcquisitionError::UnexpectedModel{expected, detected});
}

// Only the commands the help reply lists are sent, in `DIAGNOSTIC_COMMANDS` order. The first
// failing command ends the loop and its error is returned, so the later ones are never sent.
std::expected<void, AcquisitionError> run_diagnostics(ShellConnection& shell, std::string_view help,
                                                      const Pacing& pacing) {
    for (std::string_view command : DIAGNOSTIC_COMMANDS) {
        if (!instrument::reply_lists_command(help, command)) continue;
        auto reply = instrument::run_command(shell, command, pacing.command_delay, pacing.settle_delay);
        if (!reply) return std::unexpected(std::move(reply.error()));
        base::log(base::Level::Debug, ACQUISITION_LOG_TARGET, fmt::format("{}: {}", command, *reply));
    }
    return {};
}

// The last word to an instrument that is being left: written at once, no
// reply waited for. A failure is only logged: the run is ending anyway, and
// the next start finds the shell in whatever state this leaves.
void tell_instrument_to_stop(ShellConnection& shell, std::string_view commands) {
    // The text goes out as raw bytes through the stream's `write_now`, with none of the command
    // pacing or reply reading of `run_command`.
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(commands.data()), commands.size());
    auto written = shell.stream().write_now(bytes);
    // A short write and a write error get different warnings; neither reaches the caller.
    if (!written || *written != bytes.size()) {
        base::log(base::Level::Warn, ACQUISITION_LOG_TARGET,
                  written ? std::string("the instrument took only part of the stop request")
                          : "cannot tell the instrument to stop: " + written.error().display());
    }
}

// Gives profile rejections and `invalid_request_text` one shared error type, so both read alike.
AcquisitionError invalid_request(std::string message) {
    return instrument::RawScanError(instrument::RawScanError::InvalidRequest{std::move(message)});
}

}  // namespace

// Both pauses come from the serial section, converted from whole milliseconds.
Pacing pacing_from(const config::Config& config) {
    return Pacing{std::chrono::milliseconds(config.serial.command_delay_ms),
                  std::chrono::milliseconds(config.serial.settle_delay_ms)};
}

// The configuration is checked before the request, and no link is opened when either check fails.
std::expected<ShellConnection, std::string> open_checked_connection(
    const config::Config& config, const instrument::ScanRequest& request, instrument::Sleeper sleeper,
    std::shared_ptr<const instrument::LinkInterrupt> interrupt) {
    if (auto valid = config::validate_config(config); !valid) {
        return std::unexpected(valid.error().display());
    }
    if (auto valid = instrument::validate_request(request); !valid) {
        return std::unexpected(invalid_request_text(valid.error()));
    }
    // With no sleeper supplied but an interrupt present, pauses go through the interrupt's
    // `sleep_for`, so triggering it cuts them short. The lambda keeps its own copy of the pointer,
    // because the interrupt is moved into the transport below.
    if (!sleeper && interrupt) {
        sleeper = [interrupt](std::chrono::milliseconds pause) { interrupt->sleep_for(pause); };
    }
    auto transport = instrument::open_transport(instrument::link_settings(config), std::move(interrupt));
    if (!transport) return std::unexpected(transport.error().display());
    return ShellConnection(std::move(*transport), config.serial.max_response_bytes, std::move(sleeper));
}

std::expected<PreparedScan, AcquisitionError> prepare_instrument(ShellConnection& shell,
                                                                 const config::Config& config,
                                                                 const instrument::ScanRequest& request,
                                                                 const StatusSink& post) {
    // Progress 5 is posted before anything is sent; the 20 at the end marks a finished set-up.
    const Pacing pacing = pacing_from(config);
    post(Status::Text{"Identifying instrument"});
    post(Status::Progress{5});
    // Whatever an earlier run left in the shell goes first, so each reply
    // below belongs to its command.
    if (auto synced = instrument::sync_shell(shell, instrument::new_sync_marker()); !synced) {
        return std::unexpected(std::move(synced.error()));
    }

    auto identity = identify_with_retry(shell, pacing, post);
    if (!identity) return std::unexpected(std::move(identity.error()));
    // The model is checked before a profile is chosen, so a wrong instrument is reported as such
    // rather than as an unsuitable request.
    if (auto model = check_model(config.scan.device_model, identity->family()); !model) {
        return std::unexpected(std::move(model.error()));
    }
    // The profile depends on the detected Ultra flag and revision, the request, and whether ultra
    // mode is enabled. A rejection is reported as an invalid request.
    auto profile = instrument::select_scan_profile(identity->is_ultra, identity->revision, request,
                                                   config.scan.enable_ultra_mode);
    if (!profile) return std::unexpected(invalid_request(std::move(profile.error())));

    // One help reply serves both the required-command check and the choice of diagnostics.
    auto help = instrument::run_command(shell, "help", pacing.command_delay, pacing.settle_delay);
    if (!help) return std::unexpected(std::move(help.error()));
    if (auto listed = instrument::check_required_commands(*help, identity->family(), profile->ultra_mode,
                                                          config.scan.legacy_pre_scan);
        !listed) {
        return std::unexpected(std::move(listed.error()));
    }
    post(Status::Info{instrument_description(*identity, *profile)});
    if (auto diagnostics = run_diagnostics(shell, *help, pacing); !diagnostics) {
        return std::unexpected(std::move(diagnostics.error()));
    }

    post(Status::Text{"Configuring scan"});
    // With `auto_zero_offset` set, the profile's native offset is used; otherwise the configured
    // one is. The chosen value is what `PreparedScan` carries on.
    const std::uint16_t offset =
        config.scan.auto_zero_offset ? profile->zero_offset : config.scan.zero_offset;
    if (auto zero = instrument::configure_zero_offset(shell, request, offset, pacing.command_delay,
                                                      pacing.settle_delay);
        !zero) {
        return std::unexpected(std::move(zero.error()));
    }
    post(Status::Progress{20});
    return PreparedScan{*profile, offset};
}

// For example, "Detected <family> <revision> (native raw offset N dB)", then a newline and the
// version and info replies joined with no separator. Without a revision, the space and name are
// dropped.
std::string instrument_description(const DeviceIdentity& identity, const instrument::ScanProfile& profile) {
    const std::string revision =
        identity.revision ? fmt::format(" {}", instrument::display_name(*identity.revision)) : "";
    return fmt::format("Detected {}{} (native raw offset {} dB)\n{}{}",
                       instrument::display_name(identity.family()), revision, profile.zero_offset,
                       identity.version, identity.info);
}

// `resume` is sent whatever the outcome. Both good gives success. A good run with a failed resume
// gives the resume error. A failed run with a good resume gives the run's error. Both failed gives
// a Recovery error holding both, the run's first.
std::expected<void, AcquisitionError> resume_after(ShellConnection& shell, const Pacing& pacing,
                                                   std::expected<void, AcquisitionError> outcome) {
    auto resumed = instrument::command_checked(shell, "resume", pacing.command_delay, pacing.settle_delay);
    if (resumed) return outcome;
    if (outcome) return std::unexpected(AcquisitionError(std::move(resumed.error())));
    return std::unexpected(
        AcquisitionError::Recovery(std::move(outcome.error()), std::move(resumed.error())));
}

std::expected<void, std::string> run_acquisition_sequence(
    std::optional<ShellConnection>& shell, const config::Config& config,
    const instrument::ScanRequest& request, instrument::Sleeper sleeper, const StatusSink& post,
    std::string_view running, const SweepStage& sweeps,
    std::shared_ptr<const instrument::LinkInterrupt> interrupt) {
    // Consulted only after a failure, to tell a failure caused by a triggered interrupt from an
    // ordinary one.
    const auto abandoned = [&interrupt] { return interrupt && interrupt->triggered(); };
    auto opened = open_checked_connection(config, request, std::move(sleeper), interrupt);
    if (!opened) return std::unexpected(std::move(opened.error()));
    // Stored in the caller's optional before any command is sent, so the caller can close the link
    // whatever happens next.
    shell.emplace(std::move(*opened));

    auto prepared = prepare_instrument(*shell, config, request, post);
    if (!prepared) {
        // Before the sweep set-up, nothing has paused the instrument, so only `abort` is written
        // and no `resume` follows. A failure without a trigger sends nothing at all.
        if (abandoned()) tell_instrument_to_stop(*shell, "abort\r");
        return std::unexpected(prepared.error().display());
    }

    const Pacing pacing = pacing_from(config);
    const instrument::SweepPacing sweep_pacing{pacing.command_delay, pacing.settle_delay, prepared->profile};
    std::expected<void, AcquisitionError> outcome;
    if (auto set_up = instrument::configure_sweep(*shell, request, config.scan.legacy_pre_scan,
                                                  config.serial.scan_delay_ms, sweep_pacing);
        !set_up) {
        outcome = std::unexpected(std::move(set_up.error()));
    } else {
        post(Status::Text{running});
        // The sweeps run only when `configure_sweep` succeeded; either way, `outcome` holds the
        // first failure.
        outcome = sweeps(*shell, *prepared);
    }
    // After a trigger, a failure skips the waited-for resume, because `ABANDON_COMMANDS` writes
    // `abort` and `resume` unacknowledged. A success still takes the normal resume path.
    if (!outcome && abandoned()) {
        tell_instrument_to_stop(*shell, ABANDON_COMMANDS);
        return std::unexpected(outcome.error().display());
    }
    auto resumed = resume_after(*shell, pacing, std::move(outcome));
    if (!resumed) return std::unexpected(resumed.error().display());
    return {};
}

std::string io_failure_text(const base::IoError& error) { return "I/O: " + error.display(); }

std::string live_failure_text(std::string_view message) { return fmt::format("live capture: {}", message); }

// Yields the same text as a profile rejection in `prepare_instrument`, so a request failing
// validation at open reads the same way.
std::string invalid_request_text(std::string_view message) {
    return invalid_request(std::string(message)).display();
}

}  // namespace vorlix::workers
