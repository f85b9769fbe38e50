/*
 * Maps the peer's device string to a THostDevice once, at construction, and answers each protocol
 * rule from that kind, the full version and the announced JSON version. Version rules compare
 * against the thresholds below: some as strictly above, one as an exact match, some as below. A
 * version of 0 (unknown) lies below every threshold. An unknown device string becomes Other, which
 * is neither desktop nor mobile and is read as Windows for paths.
 */
#include "app/host_profile.h"

#include <string_view>
#include <utility>

#include "app/cmdline.h"
#include "platform/split.h"

namespace orvane {

namespace {

// The full versions at which the host's behaviour changes.
constexpr int64_t kReadSignalAbove = 40301000;  // takes "|RECBR|"
constexpr int64_t kUtf8Clipboard = 40301001;    // exactly: UTF-8 text; above: streaming, parent
constexpr int64_t kAskOnLeaveBelow = 40301002;  // "|GetClip|" when the viewer is left
constexpr int64_t kClipboardPiecesAbove = 40504004;
constexpr int64_t kQualityListAbove = 40701001;
constexpr int64_t kFirstQualityFrom = 40704001;
// Written without its last digit long ago; kept as it is, since no host
// offered the list is below it.
constexpr int64_t kFifthQualityFrom = 4070600;
constexpr int64_t kJsonAbove = 40704005;

// The comparison is exact and case-sensitive, so "pc" or "PC " gives Other.
THostDevice KindOf(std::string_view device) {
    if (device == kDevicePC)
        return THostDevice::Windows;
    if (device == kDeviceMac)
        return THostDevice::Mac;
    if (device == kDeviceLinux)
        return THostDevice::Linux;
    if (device == kDeviceAndroid)
        return THostDevice::Android;
    if (device == kDeviceAnd)
        return THostDevice::AndroidAnd;
    if (device == kDeviceIOS)
        return THostDevice::IOS;
    return THostDevice::Other;
}

}  // namespace

// _kind is computed from the member _device; this needs _device declared before _kind, or KindOf
// would read a member not yet constructed.
THostProfile::THostProfile(std::string device, int64_t fullVersion, int jsonVersion)
    : _device(std::move(device)),
      _kind(KindOf(_device)),
      _fullVersion(fullVersion),
      _jsonVersion(jsonVersion) {}

bool THostProfile::IsDesktop() const {
    return _kind == THostDevice::Windows || _kind == THostDevice::Mac ||
           _kind == THostDevice::Linux;
}

bool THostProfile::IsMobile() const {
    return _kind == THostDevice::Android || _kind == THostDevice::AndroidAnd ||
           _kind == THostDevice::IOS;
}

const char* THostProfile::MobilePlatformName() const {
    return _kind == THostDevice::IOS ? "iOS" : "Android";
}

TPathStyle THostProfile::PathStyle() const {
    return _kind == THostDevice::Mac || _kind == THostDevice::Linux ? TPathStyle::Posix
                                                                    : TPathStyle::Windows;
}

bool THostProfile::AcceptsJson() const {
    // For a Windows host, 40704005 alone is not enough and 40704006 is; any other host needs a
    // nonzero jsonVersion, whatever its version.
    return (_fullVersion > kJsonAbove && IsWindows()) || _jsonVersion > 0;
}

bool THostProfile::StreamsChunks() const {
    return (_fullVersion > kUtf8Clipboard && IsWindows()) || AcceptsJson();
}

bool THostProfile::TakesUtf8Clipboard() const {
    // An exact match, so 40301000 and 40301002 both read UTF-16LE.
    return _fullVersion == kUtf8Clipboard;
}

bool THostProfile::SendsUtf16Clipboard() const {
    return _fullVersion > kUtf8Clipboard;
}

bool THostProfile::ClipboardThroughParent() const {
    return _fullVersion > kUtf8Clipboard;
}

bool THostProfile::TakesClipboardReadSignal() const {
    return _fullVersion > kReadSignalAbove;
}

bool THostProfile::AskedForClipboardOnLeave() const {
    // A host of unknown version (0) falls below this and the other "below" thresholds, so it gets
    // the oldest behaviour: asked on leave, sent text on activate, first and fifth quality
    // disabled.
    return _fullVersion < kAskOnLeaveBelow;
}

bool THostProfile::SentLocalTextOnActivate() const {
    return _fullVersion < kUtf8Clipboard;
}

bool THostProfile::ClipboardInPieces() const {
    return _fullVersion > kClipboardPiecesAbove;
}

bool THostProfile::ClosedOnLostConnection() const {
    return _kind == THostDevice::IOS || _kind == THostDevice::AndroidAnd;
}

bool THostProfile::OffersQualityList() const {
    return !IsWindows() && _fullVersion > kQualityListAbove;
}

bool THostProfile::FirstQualityDisabled() const {
    return _fullVersion < kFirstQualityFrom;
}

bool THostProfile::FifthQualityDisabled() const {
    return _fullVersion < kFifthQualityFrom;
}

bool THostProfile::AdviseUpdate() const {
    return IsWindows() && (_fullVersion == 0 || _fullVersion == kUtf8Clipboard);
}

bool THostProfile::SystemKeyRouting(const std::string& remoteVersion) const {
    if (!IsWindows())
        return false;
    const auto parts = SplitAt(remoteVersion, '.');
    if (parts.size() != 4)
        return false;
    return !(StrToIntDef(parts[1], -1) == 0 && StrToIntDef(parts[2], -1) < 8);
}

TPathStyle PathStyleOf(const std::string& device) {
    // The version stays 0 because the path style depends on the device alone.
    return THostProfile(device).PathStyle();
}

const char* DeviceForPathStyle(TPathStyle style) {
    // A Mac host's style maps back to "LNX", since the style alone does not tell Mac from Linux.
    return style == TPathStyle::Windows ? kDevicePC : kDeviceLinux;
}
}  // namespace orvane
