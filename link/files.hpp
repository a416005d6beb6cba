// Files a run touches: the check that no output of the run is one of its
// inputs or another of its outputs, and the removal of an output that failed.
#pragma once

#include <cstdio>
#include <string>

namespace kv::link {

struct LinkContext;

// Whether the name is one of the run's inputs: an object, an archive, a
// command file or a template-information file read so far.
bool is_run_input(const LinkContext& ctx, const std::string& name);

// Refuses (fatally, before anything is written) an output file, map file
// or feedback file that is an input of the run, or two of them that are
// one file.
void check_output_names(LinkContext& ctx);

// The same for the feedback file of the template step, before it is made.
void check_feedback_name(LinkContext& ctx);

// Flushes and closes a file written with stdio; the error number of the
// first failure (a write, the flush or the close), or 0.
int close_output(std::FILE* f);

// Removes an output the run failed to complete (or a file of the output's
// name left by an earlier run): only a plain file or a symbolic link, never
// a device or a directory, and never an input of the run nor a file named
// on the command line (which may be an input not read yet).
void remove_output_file(const LinkContext& ctx, const std::string& name);

}  // namespace kv::link
