/*
 * Checks how build_port_list picks the port entries offered for a backend and a use. A TCP
 * instrument gets one entry made from the configured address. A serial instrument gets the
 * enumerator's list unchanged, and a viewer gets none. Only the serial instrument calls the
 * enumerator. Further tests cover the text of the TCP entry, a failed enumeration passed through,
 * and the real machine enumeration.
 */
#include "app/services/ports.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlix::app {
namespace {

using config::Backend;

// Reduces a list to its entry names, so whole lists compare with EXPECT_EQ and print readably when
// they differ.
std::vector<std::string> names(const PortList& list) {
    std::vector<std::string> out;
    for (const auto& entry : list) out.push_back(entry.name);
    return out;
}

// One table row; enumerates says whether build_port_list must call the enumerator exactly once
// (true) or never (false).
struct PortCase {
    const char* name;
    Backend backend;
    PortUse use;
    std::vector<std::string> expected;
    bool enumerates;
};

// Lets gtest print a parameter by its case name instead of a byte dump.
void PrintTo(const PortCase& c, std::ostream* os) { *os << c.name; }

class PortListTable : public testing::TestWithParam<PortCase> {};

TEST_P(PortListTable, OffersTheEntriesOfTheBackendAndMode) {
    const PortCase& c = GetParam();
    config::Config config;
    config.connection.backend = c.backend;
    config.connection.tcp_address = "127.0.0.1:7355";
    // Counts enumerator calls through the captured reference, so the row can require one call for
    // serial instruments and none otherwise.
    int calls = 0;
    PortEnumerator enumerate = [&calls]() -> std::expected<PortList, PortError> {
        ++calls;
        // Discovery order, a duplicate included: both stay as reported.
        return PortList{{"/dev/ttyUSB1"}, {"/dev/ttyACM0"}, {"/dev/ttyUSB1"}};
    };
    auto list = build_port_list(config, c.use, enumerate);
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(names(*list), c.expected);
    EXPECT_EQ(calls, c.enumerates ? 1 : 0);
}

// The name generator gives each instance its case name, for example
// Ports/PortListTable.OffersTheEntriesOfTheBackendAndMode/viewer_serial.
INSTANTIATE_TEST_SUITE_P(
    Ports, PortListTable,
    testing::Values(PortCase{"tcp", Backend::Tcp, PortUse::Instrument, {"tcp://127.0.0.1:7355"}, false},
                    PortCase{"serial_in_discovery_order",
                             Backend::Serial,
                             PortUse::Instrument,
                             {"/dev/ttyUSB1", "/dev/ttyACM0", "/dev/ttyUSB1"},
                             true},
                    PortCase{"viewer_tcp", Backend::Tcp, PortUse::Viewer, {}, false},
                    PortCase{"viewer_serial", Backend::Serial, PortUse::Viewer, {}, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(PortList, TcpEntryKeepsTheAddressAsConfigured) {
    config::ConnectionConfig connection;
    connection.tcp_address = "localhost:9 ";
    PortList list = tcp_port_list(connection);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], PortEntry{"tcp://localhost:9 "});
}

TEST(PortList, AFailedEnumerationIsReturnedAsItCame) {
    config::Config config;
    config.connection.backend = Backend::Serial;
    // The whole error is compared, so its serial kind, I/O kind and message must all come back
    // unchanged.
    PortError failure{instrument::SerialErrorKind::Io, base::IoErrorKind::PermissionDenied,
                      "Permission denied"};
    auto list = build_port_list(config, PortUse::Instrument, [&]() -> std::expected<PortList, PortError> {
        return std::unexpected(failure);
    });
    ASSERT_FALSE(list.has_value());
    EXPECT_EQ(list.error(), failure);
}

TEST(PortList, TheMachineEnumerationAnswers) {
    // The machine may have no serial port at all; the enumeration must still
    // succeed.
    auto list = list_serial_ports();
    EXPECT_TRUE(list.has_value()) << list.error().debug();
}

}  // namespace
}  // namespace vorlix::app
