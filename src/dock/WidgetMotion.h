#pragma once

// How a strip goes from one widget plan to the next: rebuilt at once, jumped to
// its end, or animated; for how long, and along which curve.
namespace WidgetMotion {

enum class Way {
    rebuild, // laid out anew from scratch
    growSearch, // laid out anew, then the search field grows from its glyph
    jump, // the containers go to their new widths at once
    animate, // the containers, tiles and search field slide to the plan
};

struct Conditions {
    bool hasLayout = true;
    bool islands = true; // the panel shows the dock's islands view
    bool panelVisible = true;
    bool reduceMotion = false; // the desktop asks for little motion
    bool dragActive = false;
    bool searchChange = false; // the search field opens or closes
    bool searchInUse = false; // some strip's search field takes the launcher's input
    bool panelHere = false; // the launcher panel is attached to this strip
    bool stepChanged = false; // the tiles change size
    bool searchWiderThanGlyph = false; // the new plan's search is wider than its glyph
    bool hasField = false; // the strip has its search text field already
    bool extraMotion = false; // "dockExtraMotion"
    bool unchanged = false; // search width and every widget width stay
};

Way decide(const Conditions& c);

// Seconds: a search change 0.235, widgets growing or staying (the start widths
// add up to at most the plan's extra) 0.41, shrinking 0.36.
double duration(bool searchChange, double startSum, double extra);

// t × t × (3 − 2t), for t held to 0 … 1.
double smoothstep(double t);

} // namespace WidgetMotion
