// o_special_cutscene: the director of the memory by the lake. The hero walks
// into its zone and meets the memory of Nirra by the house they shared; he
// cries, walks up to her, hops and sits beside her while a song begins, and
// when she has slid over to him the screen and the music fade to white.
#include <cmath>

#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

namespace {

// One line of the talk: the state whose step (with no box open) opens it,
// its speaker and its text.
struct Line {
  // The whole-number value of ready at which the step, with no box open, opens this line and moves
  // ready to state + 1.
  int32_t state;
  const char* name;
  const char* text;
};

// Speaker names are passed as the second argument to OpenTextBox or as the box's name slot.
constexpr const char* kHero = "Grubble";
constexpr const char* kLover = "Nirra";

// The lines opened by the step in the first step without a box.
constexpr Line kTalk[] = {
    {2, kHero, "Is that... really you,#Nirra?##"
               "And why is our house#standing out here?"},
    {6, kHero, "No...###No, no, no."},
    {7, kHero, "I must be imagining things."},
    {8, kLover, "Denial is comforting,#I know.#But it is the truth."},
    {9, kHero, "Then how are you here?"},
    {10, kLover, "I am your memory of me.###"
                 "All the feelings about my#death that you pushed down#and locked away."},
    {11, kHero, "This is all fake.#Some kind of awful prank."},
    {12, kLover, "It is hard to take in,#I know.##"
                 "But you have to believe it.###"
                 "Please."},
    {13, kHero, "But it felt so real.#The caves, the town,#the lab..."},
    {14, kLover, "I died, Grubble.#Your fate was different."},
    {26, kLover,
     "Risking your life#solves nothing.##Your wounds are not the#kind a long walk can heal.##"
     "They are in here.#Inside you."},
    {27, kHero, "I just wanted a purpose#after you were gone.##"
                "Something worth doing.###"
                "And I feel like I failed#at that too."},
    {28, kLover, "Grubble...###That makes you brave,#not a failure."},
    {29, kHero, "Thanks.###"
                "But you are my imagination.###"
                "Praise from myself does#not count."},
    {30, kLover, "Maybe.###"
                 "I am only your memory of#her. But you knew her well.##"
                 "She would tell you the very#same thing."},
    {31, kHero, "You are right. She would.###Thank you for bringing#me here."},
    {32, kLover, "Did I bring you here?"},
    {33, kHero, "If none of this is real...#then yes. You did."},
    {34, kLover, "You needed this."},
    {35, kHero, "I know that now."},
    {36, kLover, "I will see you around, Grubble."},
    {37, kHero, "Thank you, Nirra."},
    {38, kLover, "Do not thank me.#Thank yourself."},
    {39, kHero, "...Thank you, Grubble."},
    {40, kLover, "You did not have to say it#out loud."},
};

// A box of the scene, its speaker and, when given, its pace.
void SceneBox(const char* name, const char* text, double speed = -1) {
  // A negative speed, the default, leaves the box's text_speed as it is.
  const int32_t box = OpenTextBox(text, name);
  if (speed >= 0) SetSlotRealOn(box, slot::text_speed, speed);
}

// The state the director is in, when ready holds a whole number of one.
int32_t SceneState(RValue* ready) {
  const double r = Real(ready);
  const double n = std::nearbyint(r);
  // Returns -1 when ready is not equal to its nearest whole number, for example 2.5. Neither the
  // table nor either switch has a case for -1, so such a ready does nothing.
  return Equal(r, n) ? static_cast<int32_t>(n) : -1;
}

}  // namespace

// Ready starts at 0, which Step_2 and both switches ignore, until the collision sets it to 1.
void mvl_Object_o_special_cutscene_Create_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_special_cutscene_Create_0");
  f.Line(1);
  AssignReal(Slot(self, slot::ready), 0);
  f.Line(2);
  // Volume starts at 1 and is lowered only in state 43.
  AssignReal(Slot(self, slot::volume), 1);
  f.Line(3);
  // Gives mus_memory gain 1 at once, before Alarm 1 later plays it.
  SoundGain(self, other, snd::mus_memory, 1, 0);
}

void mvl_Object_o_special_cutscene_Alarm_1(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_special_cutscene_Alarm_1");
  f.Line(1);
  // Alarm 1 is set for 420 steps in the step that ready goes from 22 to 23, and plays mus_memory
  // here with arguments 0 and 1.
  SoundPs(self, other, snd::mus_memory, 0, 1);
}

void mvl_Object_o_special_cutscene_Alarm_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_special_cutscene_Alarm_0");
  RValue* ready = Slot(self, slot::ready);
  f.Line(1);
  // Alarm 0 acts only on states 1, 4, 5, 16, 19, 21, 23 and 25. Each is set by the collision, by
  // Step, or for state 5 by the alarm itself, just as the alarm is started. Any other state is
  // ignored.
  switch (SceneState(ready)) {
    case 1:
      SceneBox(kHero, "N-Nirra?!", 0.1);
      AssignReal(ready, 2);
      break;
    case 4:
      f.Line(2);
      SetBuiltinRealOn(obj::o_lover2, bvar::image_index, 1);
      // Twenty steps after o_lover2 turns to frame 1, the alarm fires again in state 5 and opens
      // her first box.
      SetBuiltinReal(self, bvar::alarm, 20, 0);
      AssignReal(ready, 5);
      break;
    case 5:
      f.Line(3);
      SceneBox(kLover,
          "Hello, Grubble.###I am not really here.#You know that.##"
          "I died on our hiking trip.#Two summers ago,#up on the ridge.");
      AssignReal(ready, 6);
      break;
    case 16:
      f.Line(4);
      SceneBox(kHero, "So that is it...###I must be in a coma.");
      AssignReal(ready, 17);
      break;
    case 19:
      f.Line(5);
      SceneBox(kLover, "Come here.#Sit with me for a while.");
      AssignReal(ready, 20);
      break;
    case 21:
      f.Line(6);
      // An upward push of 5. Step then waits in state 22 for the player's vspeed to turn positive
      // before the song starts.
      SetBuiltinRealOn(obj::o_player, bvar::vspeed, -5);
      AssignReal(ready, 22);
      SoundPs(self, other, snd::snd_jump, 0, 0);
      SetSlotRealOn(obj::o_player, slot::noland, 1);
      break;
    case 23:
      f.Line(7);
      SceneBox(kLover, "So. Why did you come here?#What is on your mind?");
      AssignReal(ready, 24);
      break;
    case 25:
      f.Line(8);
      SceneBox(kHero,
          "I missed you.#Every single day.##"
          "After you were gone, I kept#hiking. Alone. Longer#trails, steeper cliffs.#"
          "I told everyone I was fine.#I was not fine.##"
          "Some mornings I could not#get up at all. The house#was so quiet without you.#"
          "So I walked. Caves, towns,#a lab... anywhere that was#not home.#"
          "I think part of me hoped#I would not come back.");
      AssignReal(ready, 26);
      break;
    default:
      break;
  }
}

void mvl_Object_o_special_cutscene_Step_2(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_special_cutscene_Step_2");
  RValue* ready = Slot(self, slot::ready);
  f.Line(1);
  // Nothing is written to the player's win before the zone is entered, while ready is 0.
  if (!Greater(ready, 0)) return;
  double win;
  // Ready 1 to 6 gives -1, 7 to 15 gives 7, exactly 18 gives 2, 16, 17 and 19 to 22 give -1, and
  // 23 onward gives 8. Each win that Step writes matches the value written here for the state Step
  // moves to, for example 2 in the step that ready becomes 18.
  if (Less(ready, 7)) {
    win = -1;
  } else if (Less(ready, 16)) {
    win = 7;
  } else if (Equal(ready, 18)) {
    win = 2;
  } else if (Less(ready, 23)) {
    win = -1;
  } else {
    win = 8;
  }
  f.Line(2);
  SetSlotRealOn(obj::o_player, slot::win, win);
}

// The step's first part: the states that go on once no box is open.
static void SceneAfterBox(Frame& f, CInstance* self, RValue* ready) {
  const int32_t state = SceneState(ready);
  // The first table entry whose state matches is used. States missing from the table fall through
  // to the switch below.
  for (const Line& line : kTalk) {
    if (line.state != state) continue;
    f.Line(2);
    if (state == 6) {
      SceneBox(line.name, line.text, 0.2);
    } else if (state == 8) {
      // State 8 builds its box directly through o_textmessage instead of SceneBox, and puts
      // o_lover2 back on frame 0.
      const int32_t box = InstanceCreate(0, 0, obj::o_textmessage);
      SetBuiltinRealOn(obj::o_lover2, bvar::image_index, 0);
      SetSlotStringOn(box, slot::varmsg, line.text);
      SetSlotStringOn(box, slot::name, line.name);
    } else {
      SceneBox(line.name, line.text);
    }
    // Moving ready on keeps the same line from opening twice. The next line waits for this box to
    // close, because this function runs only with no box open.
    AssignReal(ready, state + 1);
    return;
  }
  f.Line(3);
  // States 3, 15, 20 and 24 start alarm 0 and move ready to the state that Alarm 0 acts on, so the
  // next box opens from the alarm after the delay.
  switch (state) {
    case 3:
      SetBuiltinReal(self, bvar::alarm, 60, 0);
      AssignReal(ready, 4);
      break;
    case 15:
      SetBuiltinReal(self, bvar::alarm, 150, 0);
      AssignReal(ready, 16);
      break;
    case 17:
      f.Line(4);
      // The player walks right at 1 with slowwalk set. In the same step, Step sees ready 18 and
      // starts checking how close he is to o_lover2.
      SetSlotRealOn(obj::o_player, slot::win, 2);
      SetSlotRealOn(obj::o_player, slot::slowwalk, 1);
      SetBuiltinRealOn(obj::o_player, bvar::hspeed, 1);
      AssignReal(ready, 18);
      break;
    case 20:
      SetBuiltinReal(self, bvar::alarm, 30, 0);
      AssignReal(ready, 21);
      break;
    case 24:
      SetBuiltinReal(self, bvar::alarm, 60, 0);
      AssignReal(ready, 25);
      break;
    // State 41 follows the last table line, at 40. o_lover2 then slides left at 2 per step toward
    // the player.
    case 41:
      f.Line(5);
      SetBuiltinRealOn(obj::o_lover2, bvar::image_index, 1);
      SetBuiltinRealOn(obj::o_lover2, bvar::hspeed, -2);
      AssignReal(ready, 42);
      break;
    default:
      break;
  }
}

void mvl_Object_o_special_cutscene_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_special_cutscene_Step_0");
  RValue* ready = Slot(self, slot::ready);
  f.Line(1);
  // Runs the table and switch only when no box is open, so every spoken state waits for the
  // previous box to close.
  if (!TextBoxOpen(self, other)) SceneAfterBox(f, self, ready);

  f.Line(6);
  if (Equal(ready, 18)) {
    const double loverX = BuiltinRealOn(obj::o_lover2, bvar::x);
    // The player stops 24 pixels left of o_lover2 and x is snapped to that point, which removes
    // any overshoot from his speed of 1.
    if (GreaterEqual(BuiltinRealOn(obj::o_player, bvar::x), loverX - 24)) {
      f.Line(7);
      SetSlotRealOn(obj::o_player, slot::win, -1);
      SetSlotRealOn(obj::o_player, slot::slowwalk, 0);
      SetBuiltinRealOn(obj::o_player, bvar::hspeed, 0);
      SetBuiltinRealOn(obj::o_player, bvar::x, loverX - 24);
      SetBuiltinReal(self, bvar::alarm, 30, 0);
      AssignReal(ready, 19);
    }
  }

  f.Line(8);
  if (Equal(ready, 42)) {
    const double heroX = BuiltinRealOn(obj::o_player, bvar::x);
    // With the player at 200, o_lover2 slides until her x is 216 or less, then is placed at
    // exactly 216.
    if (GreaterEqual(heroX, BuiltinRealOn(obj::o_lover2, bvar::x) - 16)) {
      f.Line(9);
      SetBuiltinRealOn(obj::o_lover2, bvar::image_index, 2);
      SetBuiltinRealOn(obj::o_lover2, bvar::hspeed, 0);
      SetBuiltinRealOn(obj::o_lover2, bvar::x, heroX + 16);
      // Gain is set back to 1 at once, so the fade-out in state 43 starts from full volume.
      SoundGain(self, other, snd::mus_memory, 1, 0);
      const int32_t fade = InstanceCreate(0, 0, obj::o_goroom_fade);
      SetSlotRealOn(fade, slot::myroom, room::rm_buffer);
      SetSlotRealOn(fade, slot::slow, 1);
      SetSlotRealOn(fade, slot::color, 16777215);
      AssignReal(ready, 43);
    }
  }

  f.Line(10);
  if (Equal(ready, 43)) {
    RValue* volume = Slot(self, slot::volume);
    // From 1, at 0.0025 per step, volume reaches 0 after 400 steps; ready then becomes 44 and
    // volume is clamped at 0.
    AssignReal(volume, Real(volume) - 0.0025);
    if (LessEqual(volume, 0)) {
      AssignReal(ready, 44);
      AssignReal(volume, 0);
    }
    f.Line(11);
    // Applied every step of state 43, including the step that reaches 0, to both the global music
    // and mus_memory.
    SoundGain(self, other, GlobalSlot(gslot::music), Real(volume));
    SoundGain(self, other, snd::mus_memory, Real(volume), 0);
  }

  f.Line(12);
  // A positive vspeed means the hop from state 21 has passed its top. Alarm 0 opens the next box
  // in 90 steps, and alarm 1 plays mus_memory in 420 steps.
  if (Equal(ready, 22) && Greater(BuiltinRealOn(obj::o_player, bvar::vspeed), 0)) {
    SetSlotRealOn(obj::o_player, slot::win, 8);
    AssignReal(ready, 23);
    SoundPs(self, other, snd::mus_memory_intro, 0, 0);
    SetBuiltinReal(self, bvar::alarm, 90, 0);
    SetBuiltinReal(self, bvar::alarm, 420, 1);
  }
}

void mvl_Object_o_special_cutscene_Collision_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_special_cutscene_Collision_0");
  RValue* ready = Slot(self, slot::ready);
  f.Line(1);
  // Only the first collision starts the scene; afterwards ready is no longer 0.
  if (!Equal(ready, 0)) return;
  AssignReal(ready, 1);
  f.Line(2);
  SetBuiltinRealOn(obj::o_player, bvar::hspeed, 0);
  f.Line(3);
  // Alarm 0 fires in state 1 after 90 steps and opens the first box.
  SetBuiltinReal(self, bvar::alarm, 90, 0);
}

void mvl_Object_o_special_cutscene_Other_5(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_special_cutscene_Other_5");
  f.Line(1);
  // Other_5 stops all music, whatever state the scene has reached.
  StopAllMusic(self, other);
}
