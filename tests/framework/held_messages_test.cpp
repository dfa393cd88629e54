/*
 * Feeds page messages into a HeldMessages one by one with hold(), then compares the texts that
 * take() hands back. Three kinds of message go in and each is treated differently: events to a
 * window all stay, a broadcast replaces the earlier one of its event name, and answers are
 * dropped. The number of held messages is also bounded by kMostHeld.
 */
#include "framework/held_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nuvel::fw {
namespace {

using Kind = PageMessage::Kind;

PageMessage to_window(const std::string& event, const std::string& text) {
  return {.kind = Kind::window_event, .event = event, .text = text};
}
PageMessage to_all(const std::string& event, const std::string& text) {
  return {.kind = Kind::broadcast_event, .event = event, .text = text};
}
PageMessage answer(const std::string& text) { return {.kind = Kind::answer, .text = text}; }

TEST(HeldMessages, WhatAPageMissedComesInOrderWithTheLatestOfEachBroadcast) {
  struct Case {
    const char* name;
    std::vector<PageMessage> sent;
    std::vector<std::string> taken;
  };
  const Case cases[] = {
      {"events to the window all stay, in order",
       {to_window("settings-open", "a"), to_window("pet-mood", "b"),
        to_window("settings-open", "c")},
       {"a", "b", "c"}},
      {"a broadcast keeps only its latest, at the latest place",
       {to_all("chat-state", "closed"), to_window("tray-action", "t"), to_all("global-mouse", "m1"),
        to_all("chat-state", "open"), to_all("global-mouse", "m2")},
       {"t", "open", "m2"}},
      {"answers to the document that is gone are dropped",
       {answer("a1"), to_window("records-open", "r"), answer("a2")},
       {"r"}},
      {"a window event of a broadcast's name is no broadcast",
       {to_window("chat-state", "w"), to_all("chat-state", "b1"), to_all("chat-state", "b2")},
       {"w", "b2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeldMessages held;
    for (const PageMessage& message : c.sent) held.hold(message);
    // take() also empties the store, so a second take() gives nothing and no message is delivered
    // twice.
    EXPECT_EQ(held.take(), c.taken);
    EXPECT_TRUE(held.empty());
    EXPECT_TRUE(held.take().empty());
  }
}

TEST(HeldMessages, BeyondTheLimitTheOldestGo) {
  HeldMessages held;
  // Two more than fit are held, so "0" and "1" fall out: the front is then "2" and the last number
  // is kMostHeld + 1.
  for (std::size_t i = 0; i < HeldMessages::kMostHeld + 2; ++i) {
    held.hold(to_window("pet-mood", std::to_string(i)));
  }
  std::vector<std::string> taken = held.take();
  ASSERT_EQ(taken.size(), HeldMessages::kMostHeld);
  EXPECT_EQ(taken.front(), "2");
  EXPECT_EQ(taken.back(), std::to_string(HeldMessages::kMostHeld + 1));
}

TEST(HeldMessages, ACursorFloodDoesNotPushOutTheStateAPageNeeds) {
  HeldMessages held;
  held.hold(to_all("chat-state", "open"));
  // Each cursor broadcast replaces the one before, so two messages are held at the end however
  // many were sent, and the older chat-state is not counted out as the oldest.
  for (int i = 0; i < 1000; ++i) held.hold(to_all("global-mouse", std::to_string(i)));
  EXPECT_EQ(held.take(), (std::vector<std::string>{"open", "999"}));
}

}  // namespace
}  // namespace nuvel::fw
