// The help of the session window's controls: one section of the help page per control (or per
// group of controls that work together). A control's help topic is its form id + 0x80000; the
// section that explains it is anchored under the topic of its group's first control. F1 opens the
// section of the control that has the focus, Shift+F1 and a click the section of the control under
// the pointer; the view as a whole has the page's opening topic.
//
// Threads: any (constant data).
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace view_help {

inline constexpr int kTopicOffset = 0x80000;
// The session window's own topic: the page's opening ("how the program works").
inline constexpr int kViewTopic = 131201;

struct Section {
  std::array<int, 5> ids;  // the controls the section explains; 0 fills the rest
  std::string_view title;
  std::string_view text;  // HTML
};

std::span<const Section> Sections();
// The topic under which the section that explains form control `id` is anchored; empty when
// none does.
std::optional<int> TopicOfControl(int id);
// What the help page's anchors begin with: "topic" + the topic's number ("topic131201").
std::string_view AnchorPrefix();

}  // namespace view_help
