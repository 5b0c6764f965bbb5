// Loads like a resource library but exports no lookup function.
extern "C" int qmd318_something_else() { return 0; }
