// The AT command channel (device mode 0) and the dispatcher's AT handler.
//
// A response is one line holding "OK" or "ERROR", or two lines of which the
// second decides the result. Lines that are unsolicited results never join a
// response; they go to the data URC queue.

#include "AtCommandTable.h"
#include "Instance.h"
#include "Urc.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace helm {

namespace {

constexpr std::int32_t kSmsMoCode = 128;  // sent without waiting for an answer

bool contains(const std::vector<std::uint8_t> &bytes, std::string_view what)
{
    const std::string_view text(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    return text.find(what) != std::string_view::npos;
}

std::string buildLine(const AtCommandRow &row, const char *parameter)
{
    std::string line = "AT$";
    line += row.name;
    switch (row.form) {
    case AtForm::Test: line += "=?"; break;
    case AtForm::Read: line += "?"; break;
    case AtForm::Set: line += "="; line += parameter; break;
    default: break;
    }
    return line;
}

}  // namespace

int HelmInstance::atCommandByCode(std::int32_t code, const char *parameter, char *response, int size, bool log,
                                  std::uint32_t timeoutMs)
{
    if (response && size <= 0)
        return HELM_INVALID_PARAMETER;
    const AtCommandRow *row = findAtCommand(code);
    if (!row || (row->form == AtForm::Set && !parameter))
        return HELM_INVALID_PARAMETER;
    const std::string line = buildLine(*row, parameter);
    // The logged copy holds the line and its CR LF, without a NUL.
    return sendAtLine(line, line.size() + 2, response, size, log, timeoutMs, code != kSmsMoCode);
}

int HelmInstance::atCommandByString(const char *command, char *response, int size, bool log,
                                    std::uint32_t timeoutMs)
{
    if (!command || (response && size <= 0))
        return HELM_INVALID_PARAMETER;
    const std::string line(command, ::strnlen(command, kAtLineBufferSize));
    // The logged copy holds the text, CR LF and the terminating NUL.
    return sendAtLine(line, line.size() + 3, response, size, log, timeoutMs, true);
}

int HelmInstance::sendAtLine(const std::string &line, std::size_t logLength, char *response, int size, bool log,
                             std::uint32_t timeoutMs, bool waitForResponse)
{
    // The line, CR, LF and a NUL must fit the 1024-byte line buffer.
    if (line.size() + 3 > kAtLineBufferSize)
        return HELM_INVALID_PARAMETER;
    std::string wire = line + "\r\n";

    std::lock_guard channel(atLock_);
    const bool logging = log && notifyWanted(HELM_NOTIFY_DATA_LOG);
    if (logging) {
        const std::string copy = wire + '\0';
        logCopy(reinterpret_cast<const std::uint8_t *>(copy.data()), logLength);
    }

    const int preset = HELM_OK;
    if (!waitForResponse) {
        {
            std::lock_guard guard(response_.mutex);
            response_.ready = false;
            response_.result = preset;
        }
        notify(HELM_NOTIFY_BEFORE_WRITE);
        port_->write(reinterpret_cast<const std::uint8_t *>(wire.data()), wire.size());
        notify(HELM_NOTIFY_AFTER_WRITE);
        return HELM_OK;
    }

    const WaitOutcome outcome =
        transact(reinterpret_cast<const std::uint8_t *>(wire.data()), wire.size(), timeoutMs, &preset);
    if (outcome != WaitOutcome::Signalled)
        return HELM_TIMEOUT;

    std::vector<std::uint8_t> collected;
    int result;
    {
        std::lock_guard guard(response_.mutex);
        collected = response_.bytes;
        result = response_.result;
    }
    if (logging)
        logCopy(collected.data(), collected.size());
    if (response) {
        // Always leave a terminated text; a longer response is cut and says so.
        const std::size_t room = static_cast<std::size_t>(size);
        if (collected.size() <= room) {
            std::memcpy(response, collected.data(), collected.size());
            if (collected.size() < room)
                response[collected.size()] = '\0';
        } else {
            std::memcpy(response, collected.data(), room - 1);
            response[room - 1] = '\0';
            result = HELM_BUFFER_TOO_SMALL;
        }
    }
    return result;
}

void HelmInstance::logCopy(const std::uint8_t *bytes, std::size_t length)
{
    dataLog_.push(makeItem(bytes, length));
    notify(HELM_NOTIFY_DATA_LOG);
}

void HelmInstance::handleUnsolicited(HelmItem *item)
{
    if (notifyWanted(HELM_NOTIFY_DATA_URC)) {
        dataUrc_.push(item);
        notify(HELM_NOTIFY_DATA_URC);
    } else {
        freeItem(item);
    }
}

void HelmInstance::handleAtItem(HelmItem *item)
{
    if (isUnsolicitedLine(reinterpret_cast<const char *>(item->data), item->length)) {
        handleUnsolicited(item);
        return;
    }

    bool signal = false;
    {
        std::lock_guard guard(response_.mutex);
        auto &bytes = response_.bytes;
        if (atCollecting_) {
            // The second line completes the response: it replaces the first
            // line's terminating NUL.
            if (!bytes.empty() && bytes.back() == '\0')
                bytes.pop_back();
            const std::size_t room = kResponseBufferSize - std::min(bytes.size(), kResponseBufferSize);
            bytes.insert(bytes.end(), item->data, item->data + std::min<std::size_t>(item->length, room));
            if (!bytes.empty())
                bytes.back() = '\0';
            response_.result = contains(bytes, "OK") ? HELM_OK
                             : contains(bytes, "ERROR") ? HELM_ERROR_RESPONSE
                                                        : HELM_UNEXPECTED_RESPONSE;
            signal = true;
            atCollecting_ = false;
        } else {
            bytes.assign(item->data, item->data + std::min<std::size_t>(item->length, kResponseBufferSize));
            if (contains(bytes, "OK")) {
                response_.result = HELM_OK;
                signal = true;
                atCollecting_ = false;
            } else if (contains(bytes, "ERROR")) {
                response_.result = HELM_ERROR_RESPONSE;
                signal = true;
                atCollecting_ = false;
            } else if (contains(bytes, "SMSMO") || contains(bytes, "SMSMT")) {
                signal = true;
            } else {
                atCollecting_ = true;
            }
        }
        if (signal)
            response_.ready = true;
    }
    if (signal)
        response_.signalled.notify_all();
    freeItem(item);
}

}  // namespace helm
