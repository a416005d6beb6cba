// Template-instantiation information files (".ii") and the feedback file.
#pragma once

#include <cstdint>
#include <string>

namespace kv::link {

struct LinkContext;
struct InputFile;

// Hash of an instantiation name, modulo 127.
std::size_t instantiation_hash(const std::string& name);

// Reads the information file of a plain object, if there is one.
void read_template_info(LinkContext& ctx, InputFile& f);
// The template step; true when the link goes on.
bool process_templates(LinkContext& ctx);

}  // namespace kv::link
