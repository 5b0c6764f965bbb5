#pragma once
// Dialog templates as the platform's resource compiler writes them
// (DLGTEMPLATE and DLGTEMPLATEEX), decoded into plain values. Coordinates are
// dialog units of the template's font.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "resources/resource_source.h"

namespace qmd {

// The style bits the dialog's views act on.
namespace win {
inline constexpr std::uint32_t kWsPopup = 0x80000000;
inline constexpr std::uint32_t kWsVisible = 0x10000000;
inline constexpr std::uint32_t kWsDisabled = 0x08000000;
inline constexpr std::uint32_t kWsCaption = 0x00C00000;
inline constexpr std::uint32_t kWsBorder = 0x00800000;
inline constexpr std::uint32_t kWsSysMenu = 0x00080000;
inline constexpr std::uint32_t kWsGroup = 0x00020000;
inline constexpr std::uint32_t kWsMinimizeBox = 0x00020000;
inline constexpr std::uint32_t kWsMaximizeBox = 0x00010000;
inline constexpr std::uint32_t kWsTabStop = 0x00010000;
inline constexpr std::uint32_t kDsSetFont = 0x40;
inline constexpr std::uint32_t kDsModalFrame = 0x80;
inline constexpr std::uint32_t kWsExAppWindow = 0x00040000;

inline constexpr std::uint32_t kBsTypeMask = 0x0F;
inline constexpr std::uint32_t kBsDefPushButton = 0x01;

inline constexpr std::uint32_t kSsTypeMask = 0x1F;
inline constexpr std::uint32_t kSsLeft = 0x00;
inline constexpr std::uint32_t kSsCenter = 0x01;
inline constexpr std::uint32_t kSsRight = 0x02;
inline constexpr std::uint32_t kSsIcon = 0x03;
inline constexpr std::uint32_t kSsSimple = 0x0B;
inline constexpr std::uint32_t kSsLeftNoWordWrap = 0x0C;
inline constexpr std::uint32_t kSsBitmap = 0x0E;
inline constexpr std::uint32_t kSsRealSizeControl = 0x40;

inline constexpr std::uint32_t kPbsSmooth = 0x01;
inline constexpr std::uint32_t kPbsVertical = 0x04;

// Predefined window classes, by atom.
inline constexpr std::uint16_t kButtonClass = 0x80;
inline constexpr std::uint16_t kEditClass = 0x81;
inline constexpr std::uint16_t kStaticClass = 0x82;
inline constexpr const char* kProgressClass = "msctls_progress32";
}  // namespace win

// A name or a number, as templates give menus, classes and control texts.
struct NameOrNumber {
  std::optional<std::uint16_t> number;
  std::string name;  // UTF-8; used when there is no number

  bool operator==(const NameOrNumber&) const = default;
};

struct DialogItem {
  std::uint32_t style = 0;
  std::uint32_t exStyle = 0;
  std::int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::int32_t id = 0;  // -1 for controls without an id
  NameOrNumber windowClass;
  NameOrNumber text;  // a number names a resource (the bitmap of a picture)
};

struct DialogTemplate {
  bool extended = false;  // DLGTEMPLATEEX
  std::uint32_t style = 0;
  std::uint32_t exStyle = 0;
  std::int16_t x = 0, y = 0, cx = 0, cy = 0;
  NameOrNumber menu;
  NameOrNumber windowClass;
  std::string title;
  bool hasFont = false;  // DS_SETFONT: the fields below are set
  std::uint16_t pointSize = 0;
  std::uint16_t weight = 0;
  bool italic = false;
  std::uint8_t charset = 0;
  std::string typeface;
  std::vector<DialogItem> items;
};

// Far above any real dialog (the updater's has a dozen); a template claiming
// more is not read, so a library cannot make a view build thousands of controls.
inline constexpr std::uint16_t kMaxDialogControls = 256;

// Decodes a template; nothing when the bytes are not a whole template or it
// has more than kMaxDialogControls controls.
std::optional<DialogTemplate> ParseDialogTemplate(std::span<const std::uint8_t> bytes);

// Dialog template `number` of `source`.
std::optional<DialogTemplate> LoadDialogTemplate(const ResourceSource& source,
                                                 std::uint16_t number);

enum class ControlKind { Button, Static, ProgressBar, Other };

// The kind of control an item makes, by class atom or by class name.
ControlKind KindOf(const DialogItem& item);

}  // namespace qmd
