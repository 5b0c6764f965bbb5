/*
 * Turns each port that would not open into a paragraph of resource text, naming the port by label
 * and device path and saying why and what to do.
 */
#include "app/refused_ports_text.h"

#include "link/port_holder.h"
#include "resources/catalogue.h"

namespace qmd {
namespace {

std::string RefusedPortText(const PortProbe& probe) {
  const std::string path = PortDevicePath(probe.portNumber);
  const std::string port = PortLabel(probe.portNumber) + " (" + path + ")";
  if (probe.refusal == AccessRefusal::PermissionDenied) {
    std::string text = FillText(LoadAddedText(msg::kPortNotPermitted), {port});
    const std::string group = PortGroup(path);
    // The line on joining a group is added only when the device's group is found; otherwise the
    // refusal line stands alone.
    if (!group.empty()) text += "\n" + FillText(LoadAddedText(msg::kPortJoinGroup), {port, group});
    return text;
  }
  const std::string holder = PortHolder(path);
  if (holder.empty()) return FillText(LoadAddedText(msg::kPortHeld), {port});
  return FillText(LoadAddedText(msg::kPortHeldBy), {port, holder});
}

}  // namespace

std::string RefusedPortsText(const std::vector<PortProbe>& refused) {
  std::string text;
  for (const PortProbe& probe : refused) {
    // A blank line goes between paragraphs, none before the first.
    text += (text.empty() ? "" : "\n\n") + RefusedPortText(probe);
  }
  return text;
}

}  // namespace qmd
