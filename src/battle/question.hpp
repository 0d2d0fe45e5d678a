#pragma once

#include <string_view>

namespace atb::battle {

// Every kind of question the battle asks.
enum class Question {
  unitCount,        // how many units are on the field
  unitName,         // the name of the unit in a slot being entered
  setupValue,       // its ATB value
  takingAction,     // whether the active unit takes its action
  savedActionUsed,  // whether a saved action is used this turn
  newestValue,      // the newest ATB value of a unit using its saved action
  battleOver,       // whether the battle is over
  heldSlot,         // the slot of a unit holding an action
  heldValue,        // its newest ATB value
  anotherHeld,      // whether another unit holds an action
};

// What a question wants typed.
enum class Answer { yesOrNo, number, name };

// What every part of the program needs to know of a kind of question, in one place: a new kind
// is a new case below, and the switch fails to compile (-Wswitch) until it has one.
struct QuestionTraits {
  // Its name in the event stream.
  std::string_view wire;
  // What it asks, in plain words for players; setup's questions are "Setting up".
  std::string_view plainWords;
  Answer answer = Answer::yesOrNo;
  // Asked while the units are entered, before combat begins.
  bool setup = false;
  // Asked about the unit being entered in a slot (its name or its value).
  bool entersUnit = false;
  // Asked about the active unit: whether it acts, uses its saved action, and its newest value.
  bool aboutActiveUnit = false;
};

[[nodiscard]] constexpr QuestionTraits traitsOf(Question question) {
  constexpr std::string_view settingUp = "Setting up";
  switch (question) {
    case Question::unitCount:
      return {
          .wire = "unitCount", .plainWords = settingUp, .answer = Answer::number, .setup = true};
    case Question::unitName:
      return {.wire = "unitName",
              .plainWords = settingUp,
              .answer = Answer::name,
              .setup = true,
              .entersUnit = true};
    case Question::setupValue:
      return {.wire = "setupValue",
              .plainWords = settingUp,
              .answer = Answer::number,
              .setup = true,
              .entersUnit = true};
    case Question::takingAction:
      return {.wire = "takingAction",
              .plainWords = "Taking an action?",
              .answer = Answer::yesOrNo,
              .aboutActiveUnit = true};
    case Question::savedActionUsed:
      return {.wire = "savedActionUsed",
              .plainWords = "Using the saved action this turn?",
              .answer = Answer::yesOrNo,
              .aboutActiveUnit = true};
    case Question::newestValue:
      return {.wire = "newestValue",
              .plainWords = "Newest ATB value, after the saved action?",
              .answer = Answer::number,
              .aboutActiveUnit = true};
    case Question::battleOver:
      return {.wire = "battleOver", .plainWords = "Is the battle over?", .answer = Answer::yesOrNo};
    case Question::heldSlot:
      return {.wire = "heldSlot",
              .plainWords = "Which unit was holding an action?",
              .answer = Answer::number};
    case Question::heldValue:
      return {.wire = "heldValue",
              .plainWords = "Newest ATB value, for the action held?",
              .answer = Answer::number};
    case Question::anotherHeld:
      return {.wire = "anotherHeld",
              .plainWords = "Is another unit holding an action?",
              .answer = Answer::yesOrNo};
  }
  return {};
}

[[nodiscard]] constexpr bool inSetup(Question question) { return traitsOf(question).setup; }

}  // namespace atb::battle
