// The instance variables: fields of self, read and written through the
// instance's setters where a change has consequences.
#include "core/error.h"
#include "object/builtin_variable.h"
#include "object/builtin_variables.h"
#include "object/builtin_variables_internal.h"
#include "object/instance.h"
#include "object/world_iface.h"

namespace {

// A plain field of self: the getter yields it, the setter stores it.
#define BV_FLOAT_FIELD(Name, field)                                          \
  bool GV_##Name(CInstance* self, int32_t, RValue* out) {                    \
    return self && BV_Out(out, double(self->field));                         \
  }                                                                          \
  bool SV_##Name(CInstance* self, int32_t, const RValue* value) {            \
    if (!self) return false;                                                 \
    self->field = BV_Float(value);                                           \
    return true;                                                             \
  }

// Same shape as the float field, but the setter stores through BV_Int. Every getter in these
// macros fails without touching out when self is null.
#define BV_INT_FIELD(Name, field)                                            \
  bool GV_##Name(CInstance* self, int32_t, RValue* out) {                    \
    return self && BV_Out(out, double(self->field));                         \
  }                                                                          \
  bool SV_##Name(CInstance* self, int32_t, const RValue* value) {            \
    if (!self) return false;                                                 \
    self->field = BV_Int(value);                                             \
    return true;                                                             \
  }

// The conversion is chosen per use. solid, visible and persistent use BV_InstanceFlag, while the
// timeline flags use BV_Flag.
#define BV_FLAG_FIELD(Name, field, convert)                                  \
  bool GV_##Name(CInstance* self, int32_t, RValue* out) {                    \
    return self && BV_Out(out, double(self->field));                         \
  }                                                                          \
  bool SV_##Name(CInstance* self, int32_t, const RValue* value) {            \
    if (!self) return false;                                                 \
    self->field = convert(value);                                            \
    return true;                                                             \
  }

// No setter is generated. Because of the short-circuit after the self check, expr is evaluated
// only when self is non-null, so it may use self freely.
#define BV_READ_ONLY(Name, expr)                                             \
  bool GV_##Name(CInstance* self, int32_t, RValue* out) {                    \
    return self && BV_Out(out, double(expr));                                \
  }

// A field with its own setter method on the instance.
#define BV_METHOD_FIELD(Name, field, method, convert)                        \
  bool GV_##Name(CInstance* self, int32_t, RValue* out) {                    \
    return self && BV_Out(out, double(self->field));                         \
  }                                                                          \
  bool SV_##Name(CInstance* self, int32_t, const RValue* value) {            \
    if (!self) return false;                                                 \
    self->method(convert(value));                                            \
    return true;                                                             \
  }

bool GV_X(CInstance* self, int32_t, RValue* out) { return self && BV_Out(out, double(self->x)); }
// The write goes through SetPosition with the current y, so a change of x takes the same path as a
// change of both.
bool SV_X(CInstance* self, int32_t, const RValue* value) {
  if (!self) return false;
  self->SetPosition(BV_Float(value), self->y);
  return true;
}
bool GV_Y(CInstance* self, int32_t, RValue* out) { return self && BV_Out(out, double(self->y)); }
bool SV_Y(CInstance* self, int32_t, const RValue* value) {
  if (!self) return false;
  // The mirror of SV_X: the current x is passed back unchanged.
  self->SetPosition(self->x, BV_Float(value));
  return true;
}

// The previous, start, friction and gravity fields are stored directly. hspeed, vspeed, direction
// and speed go through their setter methods, and only direction is converted with BV_Real rather
// than BV_Float.
BV_FLOAT_FIELD(Xprevious, xprevious)
BV_FLOAT_FIELD(Yprevious, yprevious)
BV_FLOAT_FIELD(Xstart, xstart)
BV_FLOAT_FIELD(Ystart, ystart)
BV_METHOD_FIELD(Hspeed, hspeed, SetHSpeed, BV_Float)
BV_METHOD_FIELD(Vspeed, vspeed, SetVSpeed, BV_Float)
BV_METHOD_FIELD(Direction, direction, SetDirection, BV_Real)
BV_METHOD_FIELD(Speed, speed, SetSpeed, BV_Float)
BV_FLOAT_FIELD(Friction, friction)
BV_FLOAT_FIELD(Gravity, gravity)
BV_FLOAT_FIELD(GravityDirection, gravity_direction)
BV_READ_ONLY(ObjectIndex, self->object_index)
BV_READ_ONLY(Id, self->id)

bool GV_Alarm(CInstance* self, int32_t arrayIndex, RValue* out) {
  // The script index is passed through BV_Element with INSTANCE_ALARM_COUNT before the alarm is
  // read, and the setter does the same before writing.
  return self && BV_Out(out, double(self->GetAlarm(BV_Element(arrayIndex, INSTANCE_ALARM_COUNT))));
}
bool SV_Alarm(CInstance* self, int32_t arrayIndex, const RValue* value) {
  if (!self) return false;
  self->SetAlarm(BV_Element(arrayIndex, INSTANCE_ALARM_COUNT), BV_Int(value));
  return true;
}

// These three flags convert with BV_InstanceFlag.
BV_FLAG_FIELD(Solid, solid, BV_InstanceFlag)
BV_FLAG_FIELD(Visible, visible, BV_InstanceFlag)
BV_FLAG_FIELD(Persistent, persistent, BV_InstanceFlag)

bool GV_Depth(CInstance* self, int32_t, RValue* out) { return self && BV_Out(out, double(self->depth)); }
bool SV_Depth(CInstance* self, int32_t, const RValue* value) {
  if (!self) return false;
  float depth = BV_Float(value);
  // Writing the same depth does nothing. A change notifies the layer code and adds self to the
  // depth-changed list. Because AddUnique is used, several changes in one step leave a single
  // entry.
  if (depth != self->depth) {
    self->depth = depth;
    g_InstanceWorld->LayerDepthChanged(self);
    PtrArray_AddUnique(&g_DepthChangedList, self);
  }
  return true;
}

int32_t BoundingBoxEdge(CInstance* self, int32_t edge) {
  // A dirty box is recomputed before reading, so the edges always reflect the current state. Edge
  // 0 is left, 1 is right, 2 is top and 3 is bottom, and the callers below pass only 0..3.
  if (self->bboxDirty) self->Compute_BoundingBox();
  const int32_t edges[4] = {self->bbox_left, self->bbox_right, self->bbox_top, self->bbox_bottom};
  return edges[edge];
}
BV_READ_ONLY(BboxLeft, BoundingBoxEdge(self, 0))
BV_READ_ONLY(BboxRight, BoundingBoxEdge(self, 1))
BV_READ_ONLY(BboxTop, BoundingBoxEdge(self, 2))
BV_READ_ONLY(BboxBottom, BoundingBoxEdge(self, 3))

bool GV_SpriteIndex(CInstance* self, int32_t, RValue* out) { return self && BV_Out(out, double(self->sprite_index)); }
bool SV_SpriteIndex(CInstance* self, int32_t, const RValue* value) {
  if (!self) return false;
  // The sprite goes through SetSpriteIndex, converted with RValue_ToInt32.
  self->SetSpriteIndex(RValue_ToInt32(const_cast<RValue*>(value)));
  return true;
}

// image_index is stored directly, with no setter method.
BV_FLOAT_FIELD(ImageIndex, image_index)

bool GV_ImageSingle(CInstance* self, int32_t, RValue* out) {
  // Any nonzero image speed reads as -1. Otherwise the current frame is returned.
  return self && BV_Out(out, self->image_speed != 0.0f ? -1.0 : double(self->image_index));
}
bool SV_ImageSingle(CInstance* self, int32_t, const RValue* value) {
  if (!self) return false;
  double v = BV_Real(value);
  // A negative write turns animation on (speed 1) and keeps the frame. Any other write fixes the
  // frame and stops animation. For example, 3 reads back as 3, while -1 reads back as -1.
  if (v < 0) {
    self->image_speed = 1.0f;
  } else {
    self->image_index = DoubleToFloat(v);
    self->image_speed = 0.0f;
  }
  return true;
}

// The frame count comes from the instance's GetImageNumber.
BV_READ_ONLY(ImageNumber, self->GetImageNumber())

double SpriteMeasure(CInstance* self, int32_t which) {
  // An unknown sprite measures 0. Otherwise the raw size or origin is scaled by the instance's
  // scale. For example, width 32 with xscale 2 gives 64, and a negative scale gives a negative
  // result. 0 is width, 1 height, 2 x origin, and any other value y origin.
  SpriteInfo s{};
  if (!g_InstanceWorld->Sprite(self->sprite_index, &s)) return 0.0;
  switch (which) {
    case 0: return double(s.width) * double(self->image_xscale);
    case 1: return double(s.height) * double(self->image_yscale);
    case 2: return double(s.xOrigin) * double(self->image_xscale);
    default: return double(s.yOrigin) * double(self->image_yscale);
  }
}
BV_READ_ONLY(SpriteWidth, SpriteMeasure(self, 0))
BV_READ_ONLY(SpriteHeight, SpriteMeasure(self, 1))
BV_READ_ONLY(SpriteXoffset, SpriteMeasure(self, 2))
BV_READ_ONLY(SpriteYoffset, SpriteMeasure(self, 3))

BV_METHOD_FIELD(ImageXscale, image_xscale, SetImageXScale, BV_Float)
BV_METHOD_FIELD(ImageYscale, image_yscale, SetImageYScale, BV_Float)
BV_METHOD_FIELD(ImageAngle, image_angle, SetImageAngle, BV_Float)
BV_FLOAT_FIELD(ImageAlpha, image_alpha)

bool GV_ImageBlend(CInstance* self, int32_t, RValue* out) { return self && BV_Out(out, double(self->image_blend)); }
bool SV_ImageBlend(CInstance* self, int32_t, const RValue* value) {
  if (!self) return false;
  // The blend colour is stored through BV_Uint.
  self->image_blend = BV_Uint(value);
  return true;
}

// path_index is read-only. Position, previous position and speed go through setter methods, while
// the remaining path and timeline fields are stored directly.
BV_FLOAT_FIELD(ImageSpeed, image_speed)
BV_METHOD_FIELD(MaskIndex, mask_index, SetMaskIndex, BV_Int)
BV_READ_ONLY(PathIndex, self->path_index)
BV_METHOD_FIELD(PathPosition, path_position, SetPathPosition, BV_Float)
BV_METHOD_FIELD(PathPositionprevious, path_positionprevious, SetPathPositionPrevious, BV_Float)
BV_METHOD_FIELD(PathSpeed, path_speed, SetPathSpeed, BV_Float)
BV_FLOAT_FIELD(PathScale, path_scale)
BV_FLOAT_FIELD(PathOrientation, path_orientation)
BV_INT_FIELD(PathEndaction, path_endaction)
BV_INT_FIELD(TimelineIndex, timeline_index)
BV_FLOAT_FIELD(TimelinePosition, timeline_position)
BV_FLOAT_FIELD(TimelineSpeed, timeline_speed)
BV_FLAG_FIELD(TimelineRunning, timeline_running, BV_Flag)
BV_FLAG_FIELD(TimelineLoop, timeline_loop, BV_Flag)

bool GV_AsyncLoad(CInstance*, int32_t, RValue* out) { return BV_Out(out, double(g_RunnerVars.asyncLoad)); }
// async_load and event_data come from runner state, not from self, so they ignore the instance
// argument.
bool GV_EventData(CInstance*, int32_t, RValue* out) { return BV_Out(out, double(g_RunnerVars.eventData)); }

// ---- physics: the instance's body in the room's physics world ----

bool PhysicsGet(CInstance* self, int32_t property, int32_t arrayIndex, RValue* out) {
  // Fails, leaving out untouched, when there is no body or no physics hook, or when the hook
  // itself fails. The script's arrayIndex is passed on to the hook, and false selects a read.
  if (!self || !self->physicsObject || !g_BuiltinVariableHooks.physicsProperty) return false;
  double v = 0.0;
  if (!g_BuiltinVariableHooks.physicsProperty(self, property, arrayIndex, false, &v)) return false;
  return BV_Out(out, v);
}

const char* InstanceObjectName(CInstance* self) {
  ObjectDefInfo info{};
  // Objects whose info is missing or unnamed are reported as "<undefined>".
  if (self->object && g_InstanceWorld->ObjectInfo(self->object, &info) && info.name) return info.name;
  return "<undefined>";
}

bool PhysicsSet(CInstance* self, int32_t property, const RValue* value, bool needsWorld) {
  if (!self) return false;
  // An unset room hook counts as no physics world.
  bool hasWorld = g_BuiltinVariableHooks.roomHasPhysicsWorld && g_BuiltinVariableHooks.roomHasPhysicsWorld();
  // The room check comes first, and only for properties that need a world. The body and hook check
  // follows, so each failure gets its own error message.
  if (needsWorld && !hasWorld) {
    KWError("Can not set any physics properties as physics has not been in this room.");
    return false;
  }
  if (!self->physicsObject || !g_BuiltinVariableHooks.physicsProperty) {
    KWError("Can not set the physics property for object \"%s\", as physics have not been enabled for this object.",
            InstanceObjectName(self));
    return false;
  }
  double v = BV_Real(value);
  // The write always passes ARRAY_INDEX_NONE, and true selects a write. The result is the hook's
  // result.
  return g_BuiltinVariableHooks.physicsProperty(self, property, ARRAY_INDEX_NONE, true, &v);
}

// needsWorld is true only for the x/y position, linear velocity and speed pairs. The other
// writable properties skip the room check.
#define BV_PHYSICS_RW(Name, property, needsWorld)                                                          \
  bool GV_##Name(CInstance* self, int32_t index, RValue* out) { return PhysicsGet(self, property, index, out); } \
  bool SV_##Name(CInstance* self, int32_t, const RValue* value) { return PhysicsSet(self, property, value, needsWorld); }
#define BV_PHYSICS_RO(Name, property) \
  bool GV_##Name(CInstance* self, int32_t index, RValue* out) { return PhysicsGet(self, property, index, out); }

// Writable physics properties come first, followed by read-only ones, which are registered with no
// setter.
BV_PHYSICS_RW(PhyRotation, PHY_ROTATION, false)
BV_PHYSICS_RW(PhyPositionX, PHY_POSITION_X, true)
BV_PHYSICS_RW(PhyPositionY, PHY_POSITION_Y, true)
BV_PHYSICS_RW(PhyAngularVelocity, PHY_ANGULAR_VELOCITY, false)
BV_PHYSICS_RW(PhyLinearVelocityX, PHY_LINEAR_VELOCITY_X, true)
BV_PHYSICS_RW(PhyLinearVelocityY, PHY_LINEAR_VELOCITY_Y, true)
BV_PHYSICS_RW(PhySpeedX, PHY_SPEED_X, true)
BV_PHYSICS_RW(PhySpeedY, PHY_SPEED_Y, true)
BV_PHYSICS_RW(PhyAngularDamping, PHY_ANGULAR_DAMPING, false)
BV_PHYSICS_RW(PhyLinearDamping, PHY_LINEAR_DAMPING, false)
BV_PHYSICS_RW(PhyBullet, PHY_BULLET, false)
BV_PHYSICS_RW(PhyFixedRotation, PHY_FIXED_ROTATION, false)
BV_PHYSICS_RW(PhyActive, PHY_ACTIVE, false)
BV_PHYSICS_RO(PhyMass, PHY_MASS)
BV_PHYSICS_RO(PhyInertia, PHY_INERTIA)
BV_PHYSICS_RO(PhyComX, PHY_COM_X)
BV_PHYSICS_RO(PhyComY, PHY_COM_Y)
BV_PHYSICS_RO(PhySpeed, PHY_SPEED)
BV_PHYSICS_RO(PhyDynamic, PHY_DYNAMIC)
BV_PHYSICS_RO(PhyKinematic, PHY_KINEMATIC)
BV_PHYSICS_RO(PhySleeping, PHY_SLEEPING)
BV_PHYSICS_RO(PhyPositionXprevious, PHY_POSITION_XPREVIOUS)
BV_PHYSICS_RO(PhyPositionYprevious, PHY_POSITION_YPREVIOUS)
BV_PHYSICS_RO(PhyCollisionPoints, PHY_COLLISION_POINTS)
BV_PHYSICS_RO(PhyCollisionX, PHY_COLLISION_X)
BV_PHYSICS_RO(PhyCollisionY, PHY_COLLISION_Y)
BV_PHYSICS_RO(PhyColNormalX, PHY_COL_NORMAL_X)
BV_PHYSICS_RO(PhyColNormalY, PHY_COL_NORMAL_Y)

bool GV_DisplayAa(CInstance*, int32_t, RValue* out) { return BV_Out(out, double(g_RunnerVars.displayAA)); }
// display_aa and delta_time are read from runner state.
bool GV_DeltaTime(CInstance*, int32_t, RValue* out) { return BV_Out(out, double(g_RunnerVars.deltaTime)); }
// webgl_enabled always reads 1.
bool GV_WebglEnabled(CInstance*, int32_t, RValue* out) { return BV_Out(out, 1.0); }

bool SV_Layer(CInstance* self, int32_t, const RValue* value) {
  if (!self) return false;
  // The script value is truncated to an integer before being handed to the world's layer code.
  g_InstanceWorld->SetInstanceLayer(self, TruncToInt32(BV_Real(value)));
  return true;
}

}  // namespace

bool GV_Layer(CInstance* self, int32_t, RValue* out) {
  // The layer is asked of the world each time rather than read from a field of self.
  return self && BV_Out(out, double(g_InstanceWorld->InstanceLayer(self)));
}

void Registrar_InstanceVariables() {
  // Same shape as the global file's Row: a null setter registers a read-only variable.
  struct Row {
    const char* name;
    BuiltinGetter get;
    BuiltinSetter set;
  };
  const Row rows[] = {
      {"x", GV_X, SV_X},
      {"y", GV_Y, SV_Y},
      {"xprevious", GV_Xprevious, SV_Xprevious},
      {"yprevious", GV_Yprevious, SV_Yprevious},
      {"xstart", GV_Xstart, SV_Xstart},
      {"ystart", GV_Ystart, SV_Ystart},
      {"hspeed", GV_Hspeed, SV_Hspeed},
      {"vspeed", GV_Vspeed, SV_Vspeed},
      {"direction", GV_Direction, SV_Direction},
      {"speed", GV_Speed, SV_Speed},
      {"friction", GV_Friction, SV_Friction},
      {"gravity", GV_Gravity, SV_Gravity},
      {"gravity_direction", GV_GravityDirection, SV_GravityDirection},
      {"object_index", GV_ObjectIndex, nullptr},
      {"id", GV_Id, nullptr},
      {"alarm", GV_Alarm, SV_Alarm},
      {"solid", GV_Solid, SV_Solid},
      {"visible", GV_Visible, SV_Visible},
      {"persistent", GV_Persistent, SV_Persistent},
      {"depth", GV_Depth, SV_Depth},
      {"bbox_left", GV_BboxLeft, nullptr},
      {"bbox_right", GV_BboxRight, nullptr},
      {"bbox_top", GV_BboxTop, nullptr},
      {"bbox_bottom", GV_BboxBottom, nullptr},
      {"sprite_index", GV_SpriteIndex, SV_SpriteIndex},
      {"image_index", GV_ImageIndex, SV_ImageIndex},
      {"image_single", GV_ImageSingle, SV_ImageSingle},
      {"image_number", GV_ImageNumber, nullptr},
      {"sprite_width", GV_SpriteWidth, nullptr},
      {"sprite_height", GV_SpriteHeight, nullptr},
      {"sprite_xoffset", GV_SpriteXoffset, nullptr},
      {"sprite_yoffset", GV_SpriteYoffset, nullptr},
      {"image_xscale", GV_ImageXscale, SV_ImageXscale},
      {"image_yscale", GV_ImageYscale, SV_ImageYscale},
      {"image_angle", GV_ImageAngle, SV_ImageAngle},
      {"image_alpha", GV_ImageAlpha, SV_ImageAlpha},
      {"image_blend", GV_ImageBlend, SV_ImageBlend},
      {"image_speed", GV_ImageSpeed, SV_ImageSpeed},
      {"mask_index", GV_MaskIndex, SV_MaskIndex},
      {"path_index", GV_PathIndex, nullptr},
      {"path_position", GV_PathPosition, SV_PathPosition},
      {"path_positionprevious", GV_PathPositionprevious, SV_PathPositionprevious},
      {"path_speed", GV_PathSpeed, SV_PathSpeed},
      {"path_scale", GV_PathScale, SV_PathScale},
      {"path_orientation", GV_PathOrientation, SV_PathOrientation},
      {"path_endaction", GV_PathEndaction, SV_PathEndaction},
      {"timeline_index", GV_TimelineIndex, SV_TimelineIndex},
      {"timeline_position", GV_TimelinePosition, SV_TimelinePosition},
      {"timeline_speed", GV_TimelineSpeed, SV_TimelineSpeed},
      {"timeline_running", GV_TimelineRunning, SV_TimelineRunning},
      {"timeline_loop", GV_TimelineLoop, SV_TimelineLoop},
      {"async_load", GV_AsyncLoad, nullptr},
      {"event_data", GV_EventData, nullptr},
      {"phy_rotation", GV_PhyRotation, SV_PhyRotation},
      {"phy_position_x", GV_PhyPositionX, SV_PhyPositionX},
      {"phy_position_y", GV_PhyPositionY, SV_PhyPositionY},
      {"phy_angular_velocity", GV_PhyAngularVelocity, SV_PhyAngularVelocity},
      {"phy_linear_velocity_x", GV_PhyLinearVelocityX, SV_PhyLinearVelocityX},
      {"phy_linear_velocity_y", GV_PhyLinearVelocityY, SV_PhyLinearVelocityY},
      {"phy_speed_x", GV_PhySpeedX, SV_PhySpeedX},
      {"phy_speed_y", GV_PhySpeedY, SV_PhySpeedY},
      {"phy_angular_damping", GV_PhyAngularDamping, SV_PhyAngularDamping},
      {"phy_linear_damping", GV_PhyLinearDamping, SV_PhyLinearDamping},
      {"phy_bullet", GV_PhyBullet, SV_PhyBullet},
      {"phy_fixed_rotation", GV_PhyFixedRotation, SV_PhyFixedRotation},
      {"phy_active", GV_PhyActive, SV_PhyActive},
      {"phy_mass", GV_PhyMass, nullptr},
      {"phy_inertia", GV_PhyInertia, nullptr},
      {"phy_com_x", GV_PhyComX, nullptr},
      {"phy_com_y", GV_PhyComY, nullptr},
      {"phy_speed", GV_PhySpeed, nullptr},
      {"phy_dynamic", GV_PhyDynamic, nullptr},
      {"phy_kinematic", GV_PhyKinematic, nullptr},
      {"phy_sleeping", GV_PhySleeping, nullptr},
      {"phy_position_xprevious", GV_PhyPositionXprevious, nullptr},
      {"phy_position_yprevious", GV_PhyPositionYprevious, nullptr},
      {"phy_collision_points", GV_PhyCollisionPoints, nullptr},
      {"phy_collision_x", GV_PhyCollisionX, nullptr},
      {"phy_collision_y", GV_PhyCollisionY, nullptr},
      {"phy_col_normal_x", GV_PhyColNormalX, nullptr},
      {"phy_col_normal_y", GV_PhyColNormalY, nullptr},
      {"display_aa", GV_DisplayAa, nullptr},
      {"delta_time", GV_DeltaTime, nullptr},
      {"webgl_enabled", GV_WebglEnabled, nullptr},
      {"layer", GV_Layer, SV_Layer},
  };
  // Registers each row in table order, marking it writable only when a setter is present.
  for (const Row& r : rows) BuiltinVariable_Register(r.name, r.get, r.set, r.set ? 1 : 0);
}
