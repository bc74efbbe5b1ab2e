// The assembler text of bytecode, for content sources and tests: one
// instruction per line, spelled as the listing prints it.
//
//   name:                      a label (branch target)
//   push.i 5                   an int32 constant (the short form when it fits 16 bits)
//   push.i &label              the byte position of a label (a try statement's handler)
//   push.d 2.5 / push.l 7 / push.b 1 / push.s "text" / push.e -3
//   push.v self.hp             a variable: scope.name, scope one of self other
//                              all noone global builtin local arg stack or a number;
//                              name[] takes an array index from the stack;
//                              #n (or @n, in content texts where # starts a
//                              comment) names variable id n directly
//   pop.v.v local.x            pop (variable first); pop.i.v: value first
//   push.l.v x / push.g.v x / push.b.v x
//   add.i.d ... (type of the top item first, then the one below)
//   set.i.i lt|le|eq|ne|ge|gt  conv.i.v  neg.d  not.b  dup.v 0  popz.v
//   call.i name 2              a built-in or script by name (or #id, @id) with 2 arguments
//   b label  bt label  bf label  pushenv label  popenv label  popenv exit
//   pushenv.v label            with over the object value on the stack
//   callv.v 2                  call the function value on top (this below it) with 2 arguments
//   add.v.v 256 / set.v.v 12   a raw 16-bit field: the script-object forms (mode in bits 8-11)
//   ret.v  exit.i  break  break 65535
//   ; a comment
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Each lookup is also told the byte offset of the instruction that names
// the thing, so that an image writer can thread its reference chains.
struct VMAssemblerNames {
  // Variable id of a name in a scope kind ("self", "global", "local", "builtin"...); -1 unknown.
  std::function<int32_t(const std::string& scope, const std::string& name, uint32_t at)> variable;
  // Function id of a built-in or script name; -1 unknown.
  std::function<int32_t(const std::string& name, uint32_t at)> function;
  // String table index of a text.
  std::function<int32_t(const std::string& text, uint32_t at)> string;
};

// The engine's own names: built-in variables, the variable-name table,
// Function_FindId; strings go into `strings` (index = position).
VMAssemblerNames VM_EngineNames(std::vector<std::string>* strings);

// Assembles text into words; false with a message naming the line. With
// labelOffsets, each label's byte position comes back too.
bool VM_Assemble(const std::string& text, const VMAssemblerNames& names, std::vector<uint32_t>* out,
                 std::string* error, std::map<std::string, uint32_t>* labelOffsets = nullptr);
