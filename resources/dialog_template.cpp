/*
 * Decodes classic and extended dialog templates from resource bytes into DialogTemplate values,
 * and sorts their controls into kinds. One Cursor walks the bytes in order: ParseDialogTemplate
 * reads the header, the font block when the style asks for one, and then each item through
 * ReadItem, all on the same cursor. A read that does not fit spoils the cursor, and the parse
 * gives nothing once that has happened. LoadDialogTemplate first fetches the bytes from a
 * ResourceSource. KindOf maps an item's class atom or class name to a ControlKind.
 */
#include "resources/dialog_template.h"

#include <cctype>

#include "resources/little_endian.h"
#include "resources/utf16.h"

namespace qmd {
namespace {

// Reads fields in order; the first one that does not fit spoils the cursor,
// and every read after it yields zero.
class Cursor {
 public:
  explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool ok() const { return ok_; }

  std::uint16_t U16() {
    // Once the cursor is spoilt, no byte is read; Advance moves the position only when the read
    // fitted.
    const auto value = ok_ ? ReadU16(bytes_, at_) : std::nullopt;
    return Advance(value, 2);
  }
  std::uint32_t U32() {
    const auto value = ok_ ? ReadU32(bytes_, at_) : std::nullopt;
    return Advance(value, 4);
  }
  std::uint8_t U8() {
    if (!ok_ || !Fits(bytes_, at_, 1)) return Fail<std::uint8_t>();
    return bytes_[at_++];
  }
  // The count is 64 bits wide and Fits checks it without adding it to the position, so a huge
  // count cannot wrap around.
  void Skip(std::uint64_t count) {
    if (!ok_ || !Fits(bytes_, at_, count)) {
      Fail<int>();
      return;
    }
    at_ += count;
  }
  // Items start on 4-byte boundaries of the template.
  void AlignTo4() { Skip((4 - at_ % 4) % 4); }

  // A NUL-terminated UTF-16 string.
  std::string String() {
    const std::uint64_t start = at_;
    // Reads code units up to and including the terminating zero, which leaves the position just
    // past it.
    while (ok_ && U16() != 0) {
    }
    if (!ok_) return {};
    // Leaves out the terminator: "OK" starting at 10 ends with the position at 16, giving 4 bytes.
    return Utf16ToUtf8(bytes_.subspan(start, at_ - start - 2));
  }

  // 0x0000: none; 0xFFFF: a number follows; otherwise a string.
  NameOrNumber NameOrNumberField() {
    NameOrNumber value;
    // Peeks without moving, because in the string case the first unit is the string's first
    // character and String must read it again.
    const auto first = ok_ ? ReadU16(bytes_, at_) : std::nullopt;
    if (!first) {
      Fail<int>();
    } else if (*first == 0) {
      at_ += 2;
    } else if (*first == 0xFFFF) {
      at_ += 2;
      value.number = U16();
    } else {
      value.name = String();
    }
    return value;
  }

 private:
  template <typename T>
  T Fail() {
    ok_ = false;
    return T{};
  }
  template <typename T>
  T Advance(std::optional<T> value, unsigned size) {
    if (!value) return Fail<T>();
    at_ += size;
    return *value;
  }

  std::span<const std::uint8_t> bytes_;
  std::uint64_t at_ = 0;
  bool ok_ = true;
};

// Looked at only in extended templates, where it also means that a font block follows.
constexpr std::uint32_t kDsFixedSys = 0x08;

void ReadGeometry(Cursor& in, std::int16_t& x, std::int16_t& y, std::int16_t& cx,
                  std::int16_t& cy) {
  x = static_cast<std::int16_t>(in.U16());
  y = static_cast<std::int16_t>(in.U16());
  cx = static_cast<std::int16_t>(in.U16());
  cy = static_cast<std::int16_t>(in.U16());
}

DialogItem ReadItem(Cursor& in, bool extended) {
  DialogItem item;
  // The position counts from the template's first byte, so the padding aligns items relative to
  // the template.
  in.AlignTo4();
  // Extended items start with a help id and put exStyle before style; classic items put style
  // first.
  if (extended) {
    in.U32();  // help id
    item.exStyle = in.U32();
    item.style = in.U32();
  } else {
    item.style = in.U32();
    item.exStyle = in.U32();
  }
  ReadGeometry(in, item.x, item.y, item.cx, item.cy);
  if (extended) {
    item.id = static_cast<std::int32_t>(in.U32());
  } else {
    const std::uint16_t id = in.U16();
    // Classic ids are 16 bits wide, so 0xFFFF becomes -1, which matches an extended id of
    // 0xFFFFFFFF after its cast.
    item.id = id == 0xFFFF ? -1 : id;
  }
  item.windowClass = in.NameOrNumberField();
  item.text = in.NameOrNumberField();
  // The length is read first and then that many bytes are skipped; a length of zero skips nothing.
  in.Skip(in.U16());  // creation data for the control
  return item;
}

}  // namespace

std::optional<DialogTemplate> ParseDialogTemplate(std::span<const std::uint8_t> bytes) {
  Cursor in(bytes);
  DialogTemplate dialog;
  // Peeked at outside the cursor: when the bytes are too short, both are empty, the template is
  // read as classic, and the cursor fails later.
  const auto version = ReadU16(bytes, 0);
  const auto signature = ReadU16(bytes, 2);
  dialog.extended = version == 1 && signature == 0xFFFF;
  std::uint16_t count = 0;
  if (dialog.extended) {
    in.Skip(8);  // version, signature, help id
    dialog.exStyle = in.U32();
    dialog.style = in.U32();
  } else {
    dialog.style = in.U32();
    dialog.exStyle = in.U32();
  }
  count = in.U16();
  // Checked before any item is read, so a template claiming too many controls is refused outright.
  if (count > kMaxDialogControls) return std::nullopt;
  ReadGeometry(in, dialog.x, dialog.y, dialog.cx, dialog.cy);
  dialog.menu = in.NameOrNumberField();
  dialog.windowClass = in.NameOrNumberField();
  dialog.title = in.String();
  // Extended fonts add a weight, an italic flag and a charset between the point size and the
  // typeface.
  if ((dialog.style & win::kDsSetFont) != 0 ||
      (dialog.extended && (dialog.style & kDsFixedSys) != 0)) {
    dialog.hasFont = true;
    dialog.pointSize = in.U16();
    if (dialog.extended) {
      dialog.weight = in.U16();
      dialog.italic = in.U8() != 0;
      dialog.charset = in.U8();
    }
    dialog.typeface = in.String();
  }
  // Each item takes at least 18 bytes, so a spoilt count ends early.
  for (std::uint16_t i = 0; i < count && in.ok(); ++i) {
    // Each item starts at the aligned position just past the one before it.
    dialog.items.push_back(ReadItem(in, dialog.extended));
  }
  // A fault anywhere, including in the last item or its creation data, discards the whole
  // template.
  if (!in.ok()) return std::nullopt;
  return dialog;
}

std::optional<DialogTemplate> LoadDialogTemplate(const ResourceSource& source,
                                                 std::uint16_t number) {
  const auto bytes = source.Find(ResourceType::Dialog, number);
  if (!bytes) return std::nullopt;
  return ParseDialogTemplate(*bytes);
}

namespace {

// Class names ignore case.
bool IsClass(const std::string& have, const char* name) {
  // Every character of `name` must match, and `have` must end where `name` does: "Button2" is not
  // "Button".
  std::size_t i = 0;
  for (; name[i] != '\0'; ++i) {
    if (i >= have.size() ||
        std::tolower(static_cast<unsigned char>(have[i])) !=
            std::tolower(static_cast<unsigned char>(name[i]))) {
      return false;
    }
  }
  return i == have.size();
}

}  // namespace

ControlKind KindOf(const DialogItem& item) {
  // Items with an atom are judged by the atom alone; this path never gives a progress bar.
  if (const auto atom = item.windowClass.number) {
    if (*atom == win::kButtonClass) return ControlKind::Button;
    if (*atom == win::kStaticClass) return ControlKind::Static;
    return ControlKind::Other;
  }
  const std::string& name = item.windowClass.name;
  if (IsClass(name, "Button")) return ControlKind::Button;
  if (IsClass(name, "Static")) return ControlKind::Static;
  if (IsClass(name, win::kProgressClass)) return ControlKind::ProgressBar;
  return ControlKind::Other;
}

}  // namespace qmd
