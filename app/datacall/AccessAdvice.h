#pragma once

// What to tell a user whom the system does not let use the modem: which
// group owns what was refused (a modem port, pppd, the peers directory), the
// command that adds the account to it, and that a new login is needed. Plain
// C++: the main window and the data call only show the texts.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// The name of the group that owns `path`; empty when it cannot be read or the
// group has no name.
std::string OwningGroup(const std::filesystem::path& path);

// The group a user must join to use `path`: its owning group, or, when that
// is unknown or root (no group to join), `fallback`.
std::string GroupToJoin(const std::filesystem::path& path, std::string_view fallback);

// The device node the modem library opens for a port name such as
// "ttyUSB2": in `deviceDirectory` (HELM_DEVICE_DIR) when that holds it, else
// /dev/<name>.
std::filesystem::path PortDevicePath(std::string_view portName, std::string_view deviceDirectory);

// The texts, in the current language.
// A modem port was found but may not be opened.
std::string PortAccessText(std::string_view portName, std::string_view group);
// The data call may not use `path` (pppd, the peers directory, the dial port).
std::string DialupAccessText(std::string_view path, std::string_view group);

// Decides when the main window tells about modem ports that this user may not
// open. Discovery reports the refused ports after every pass; the message
// line is set when that set changes to a non-empty one, the tray balloon
// only the first time in a run.
class TPortAccessNotice {
public:
    struct Notice {
        std::string text;
        std::string group;
        bool balloon = false;
    };

    explicit TPortAccessNotice(std::string deviceDirectory = {}) : deviceDirectory_(std::move(deviceDirectory)) {}

    std::optional<Notice> OnPass(const std::vector<std::string>& refusedPorts);

private:
    std::string deviceDirectory_;
    std::vector<std::string> told_;
    bool balloonShown_ = false;
};

}  // namespace tessaro
