/*
 * Builds the text of a call graph in GDL by appending to one string, and leaves writing it out to
 * the caller. A fixed comment header and the graph settings come first, then a node for each
 * record in the order given, then the edges between records. Nodes and edges are tied together
 * only by titles made from the record numbers, so two records with the same number would collapse
 * into one node. The flag bits of a record decide its label, its shape and whether it gets extra
 * nodes for callees that have no record of their own.
 */
#include "optimize/ocg.hpp"

#include "common/banner.hpp"

namespace kv::refine {

std::string call_graph_text(const std::vector<FunctionRecord*>& ordered, const std::string& base) {
    std::string s;
    s += "// " + banner_title("VRXQ47xx ANSI C Optimizer", 37) + "\n// " + std::string(kNoticeLine) + "\n";
    s += "// This file contains a representation of the function call\n";
    s += "// graph for source file <" + base + ".c>.\n";
    s += "// \n"
         "// It is written in GDL, the Graph Description Language of\n"
         "// the \"vcg\" and \"xvcg\" graph visualization programs.\n"
         "// \n"
         "// In the displayed graph, each node represents a function\n"
         "// defined in the file or a set of functions defined there\n"
         "// or elsewhere.  Ellipses designate functions which may be\n"
         "// called from code outside this file.  Rectangles identify\n"
         "// functions that are callable only from within the file.\n"
         "// Functions that aren't called are omitted from the graph.\n"
         "// \n"
         "// Outside-callable functions include those declared extern,\n"
         "// interrupt functions, and functions whose addresses are\n"
         "// taken and thus might be called \"anonymously.  The -OPn\n"
         "// command line option affects the determination of this set.\n"
         "// \n"
         "// Nodes labeled *OUTSIDE* represent one or more functions\n"
         "// which are called but not defined in this file.  Nodes\n"
         "// labeled *ANONYMOUS* represent unknown functions called\n"
         "// anonymously (the function designator is an expression).\n"
         "// \n"
         "// File-local functions that might be called anonymously\n"
         "// have an ampersand (&) after their name.\n";
    s += "\ngraph: {\n  title:  \"Call Graph\"\n";
    s += "  width:   900\n  height:  800\n";
    s += "  splines: yes\n  color:   turquoise\n\n";
    s += "  node_alignment:top\n\n";
    // In these literals \f is a single form-feed character, followed by the plain letter b or n,
    // so the label holds control characters and not backslashes.
    s += "node: {title: \"CALLGRAPH\" label: \"\fbCall Graph: " + base +
         "\fn\"      shape:rhomb border_width:0 border_color:white}\n";
    // Shared by the X and A nodes, so their suffixes never repeat: a first function that calls
    // both outside and indirectly gets X0 and A1.
    int k = 0;
    for (const FunctionRecord* f : ordered) {
        std::string n = std::to_string(f->number);
        s += "node: {title: \"F" + n + "\" label: \"" + f->name + "()";
        if (f->flags & FUN_is_interrupt) s += "\n(interrupt)";
        if (f->flags & FUN_is_anonymous) s += " &";
        s += "\"";
        if (f->flags & FUN_is_cg_root) s += " shape:ellipse";
        s += "}\n";
        // Each such caller gets its own *OUTSIDE* node, and both flags together still give one.
        // The edge can follow at once because both of its ends are already written.
        if (f->flags & (FUN_calls_OUTSIDE | FUN_calls_SYSTEM)) {
            std::string x = std::to_string(k++);
            s += "node: {title:\"X" + x + "\" label:\"*OUTSIDE*\" shape:ellipse}\n";
            s += "edge:{sourcename:\"F" + n + "\" targetname:\"X" + x + "\"}\n";
        }
        if (f->flags & FUN_calls_INDIRECT) {
            std::string a = std::to_string(k++);
            s += "node: {title:\"A" + a + "\"label:\"*ANONYMOUS*\"shape:ellipse}\n";
            s += "edge:{sourcename:\"F" + n + "\" targetname:\"A" + a + "\"}\n";
        }
    }
    // A second pass, so that every record's node precedes the edges between functions.
    for (const FunctionRecord* f : ordered) {
        for (const FunctionRecord* g : f->callees) {
            std::string from = std::to_string(f->number), to = std::to_string(g->number);
            // A callee with a higher number gets an ordinary edge. Anything else, including a
            // function that calls itself, becomes a dashed backedge: F2 to F5 is an edge, F5 to F2
            // and F5 to F5 are backedges.
            if (g->number > f->number)
                s += "edge:{sourcename:\"F" + from + "\" targetname:\"F" + to + "\"}\n";
            else
                s += "backedge:{sourcename:\"F" + from + "\" targetname:\"F" + to +
                     "\"\n                                 anchor:1 color:red linestyle:dashed}\n";
        }
    }
    s += "\n}\n";
    return s;
}

}  // namespace kv::refine
