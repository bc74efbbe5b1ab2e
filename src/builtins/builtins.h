// The built-in function library: the family registrars, the start-up
// registration that calls them in their fixed order, and the direct-call
// cores and shared operations that other areas use without the bridge.
#pragma once

#include <cstdint>

class CInstance;
struct RValue;
struct RoomViewVars;

// ---- registration ----
// Registers every family in the start-up order; a family's position fixes
// the ids of its built-ins, so registrars are only ever appended here in
// that order.
void InitMVLFunctions();
void InitMathFunctions();    // numbers and random, then arrays and types, then strings
void InitActionFunctions();  // the action library
void InitMiscFunctions();    // dates and times among the miscellaneous built-ins
// The "Graphic.." family: drawing state, colours and shapes, then text, then
// sprite and background drawing, then surfaces and textures.
void InitGraphicFunctions();
void Graphic_RegisterDrawFunctions();
void Graphic_RegisterTextFunctions();
void Graphic_RegisterSpriteDrawFunctions();
void Graphic_RegisterSurfaceFunctions();
// The "Interaction.." family; so far its messages, errors and message-box
// settings, then the high-score table (builtins/highscore.h), then its
// keyboard, mouse, joystick, io_ and gpio_ built-ins (the splash, question,
// text-input and file-name built-ins join in their places when built).
void InitInteractionFunctions();
void Interaction_RegisterDialogFunctions();
void Interaction_RegisterInputFunctions();
// The "Resource.." family: sprites and backgrounds here, then the paths,
// scripts, time lines, objects and rooms through the world's registrar.
void InitResourceFunctions();
void Resource_RegisterFontFunctions();
// The "Particle.." family: particle types, systems, emitters and the screen
// effects (cores in builtins/particles.h).
void InitParticleFunctions();
// The "3D.." family: the legacy 3D drawing built-ins (d3d_, registered only
// in legacy mode), draw_enable_alphablend and the drawing flushes.
void InitGraphicsFunctions();
// Its parts in their places: the d3d_transform_ built-ins (legacy mode), the
// matrix and frustum built-ins, the script matrix stack (new-format mode).
void Graphics_RegisterTransformFunctions();
void Graphics_RegisterMatrixFunctions();
void Graphics_RegisterMatrixStackFunctions();
void Graphics_RegisterGpuStateFunctions();
void Graphics_RegisterModelFunctions();
void Graphics_RegisterLightFunctions();
void Graphics_RegisterLightReadbackFunctions();
// The "Shaders.." family: shader selection, uniforms, samplers and the
// texture stages.
void Registrar_Shaders();
// The vertex buffer built-ins (after the buffers) and the vertex format
// built-ins (after the shaders).
void InitVertexFunctions();
void InitVertexFormatFunctions();
// Local push notifications, which this platform does not have: stubs after
// the shaders.
void InitPushFunctions();
// The tablet tile, share, charm and search features of another platform:
// stubs after the platform built-ins.
void InitWin8Functions();
// The "DS.." family: every ds_* built-in (cores in ds/ds_containers.h).
void InitDSFunctions();
void InitGamepadFunctions();  // the gamepad slots and hardware mappings
// Puts the checked (true) or the unchecked handlers behind ds_grid_set and
// ds_grid_get (mvl_release_mode); unchecked also stops the grid extremes'
// mixed-kind warnings.
void InitDsFastFunctions(bool checked);
// The same switch for the vertex writers, vertex_submit and vertex_freeze:
// unchecked, the writers trust the elements to come in the format's order.
void InitVertexFastFunctions(bool checked);
// The view getters and setters (view_get_xport, view_set_visible, ...).
void Camera_RegisterBuiltins();

// The families whose cores are the world's. The world installs every one
// (World_Init) before the registration runs; each registers in its slot of
// the order above. While one is unset nothing of it is registered and every
// later id moves, so the runner refuses to start with one missing
// (Builtins_MissingWorldRegistrar); the library's own tests register
// without the world.
struct WorldRegistrars {
  void (*gameMotion)() = nullptr;     // motion, planning, collision: first in "Game.."
  void (*game)() = nullptr;           // instances, rooms and the game: then in "Game.."
  void (*resourceWorld)() = nullptr;  // paths, scripts, time lines, objects, rooms: last in "Resource.."
  void (*miscWorld)() = nullptr;      // events, alarms, game speed: after the dates in "Misc.."
  void (*layer)() = nullptr;          // layers, tile maps and tiles: last in the "Kiwo.." slot
  void (*graphicWindow)() = nullptr;  // display, window and screen: then in "Graphic.."
  void (*graphicSkeleton)() = nullptr;  // the skeleton built-ins: then in "Graphic.."
  void (*graphicTiles)() = nullptr;   // the legacy tiles: last in "Graphic.."
  void (*miscWindow)() = nullptr;     // priority, title, clipboard, handles: last in "Misc.."
  void (*kiwo)() = nullptr;           // the platform and maker-branded built-ins: first in "Kiwo.."
  void (*physics)() = nullptr;        // the physics built-ins: the "Physics.." family
  void (*action)() = nullptr;         // the action library after its conditional actions, in "Action.."
};
extern WorldRegistrars g_WorldRegistrars;
// The field name of the first world registrar not installed, or null.
const char* Builtins_MissingWorldRegistrar();

// What the built-ins ask of the runner around them; unset, they do without.
struct BuiltinWorldHooks {
  // After a sprite's origin, box or masks changed: marks the boxes of the
  // current room's instances drawn with it (active and deactivated) for
  // recomputing (the world's resource built-ins install it).
  void (*spriteRefreshInstances)(int32_t sprite) = nullptr;
  // Tells the waiting built-ins (keyboard_wait, mouse_wait) that the game is
  // closing (the runner's start-up installs it).
  bool (*inputWaitShouldStop)() = nullptr;
  // draw_path: draws the path as a line strip in the current colour (moved
  // so that it starts at x, y unless absolute); false when there is no such
  // path (the world's path table installs it).
  bool (*drawPath)(int32_t path, float x, float y, bool absolute) = nullptr;
  // The title of the game's dialogs: the game window's caption (the runner
  // installs it; the game's display name until then).
  const char* (*dialogCaption)() = nullptr;
};
extern BuiltinWorldHooks g_BuiltinWorldHooks;

// ---- input: direct-call cores (0 no key / button, 1 any key; -1 any button) ----
bool Keyboard_Check(int32_t key);
bool Keyboard_CheckPressed(int32_t key);
bool Keyboard_CheckReleased(int32_t key);
bool Mouse_CheckButton(int32_t button, int32_t device);
bool Mouse_CheckButtonPressed(int32_t button, int32_t device);
bool Mouse_CheckButtonReleased(int32_t button, int32_t device);

// The current event of the parent object, for the same self and other (as
// event_inherited); the world installs it. Nothing runs while it is null.
extern void (*g_pPerformInheritedEvent)(CInstance* self, CInstance* other);

// ---- drawing: direct-call cores and state ----
// draw_set_font, draw_set_halign and draw_set_valign.
void Draw_SetFont(int32_t font);
void Draw_SetHAlign(int32_t value);
void Draw_SetVAlign(int32_t value);
// r + g * 256 + b * 65536, components spilling into the next one.
int32_t MakeColour(int32_t r, int32_t g, int32_t b);
// Each channel b * c1 + a * c2, rounded half to even and kept to 8 bits.
uint32_t Colour_Merge(uint32_t colour1, uint32_t colour2, float amount);
// The instance's own frame, place, scale, angle, blend and alpha.
void Draw_Self(CInstance* inst);
// A negative subimage means the integer part of self's image_index.
void Draw_Sprite(CInstance* self, int32_t sprite, int32_t subimage, float x, float y);
void Draw_SpriteExt(CInstance* self, int32_t sprite, int32_t subimage, float x, float y, float xscale, float yscale,
                    float angle, int32_t colour, float alpha);
// draw_sprite_part: the rectangle (left, top, width, height) of the frame,
// its top-left corner at (x, y).
void Draw_SpritePart(CInstance* self, int32_t sprite, int32_t subimage, float left, float top, float width,
                     float height, float x, float y);
bool Surface_SetTarget(int32_t id);
// screen_save: the whole window as a PNG file.
void Screen_Save(const char* name);
// A room point to the window pixel under it through a view (scaled from the
// view to its port, turned by its angle about the port's centre); without a
// view the point rounded.
void View_RoomToWindow(const RoomViewVars* view, float x, float y, int32_t* wx, int32_t* wy);
// Off: the game step does not draw the room by itself.
extern bool g_AutomaticDrawing;
// The vector sprites' anti-alias switch and level (kept by their drawer).
extern bool g_VectorSpriteAA;
extern float g_VectorSpriteAALevel;

// ---- mathematics: direct-call cores ----
double Math_Random(double x);
double Math_RandomRange(double a, double b);
int64_t Math_IRandom(int32_t n);
double Math_Abs(double x);
double Math_Sign(double x);
double Math_Cos(double radians);
double Math_DegToRad(double degrees);
float Math_PointDirection(float x1, float y1, float x2, float y2);
float Math_LengthDirX(float length, float direction);
float Math_LengthDirY(float length, float direction);
// Over arrays of pointers to the arguments; the result is released first.
void Math_Min(RValue* result, int32_t argc, RValue** args);
void Math_Choose(RValue* result, int32_t argc, RValue** args);

// ---- shared operations ----
// The text of any value as `string` makes it; a new block from the memory
// manager that the caller frees.
char* Value_ToNewText(const RValue* value);
// The last character of text equal to a or to b, scanning back; null when
// there is none.
const char* Utf8FindLastOf(const char* text, uint16_t a, uint16_t b);

// ---- dates ----
constexpr double DATE_UNIX_EPOCH = 25569.0;  // 1970-01-01 00:00 UTC as a date value
// False: local time (the start-up setting); true: UTC.
extern bool g_DateTimezoneUTC;
