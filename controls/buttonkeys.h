#pragma once
// Enter on a focused push button presses it, as Space does, on every page and dialog: a plain
// window (the wizard) gives its standard buttons no Enter at all, and a dialog whose buttons are
// not auto-default would press its default button instead of the focused one. The family's own
// button (TxPlButton) takes Enter itself, the same way.
//
// The rule is one filter of the application, put in place when the application object is made
// (every program that links the family's controls); installButtonKeys() puts it in place where
// the application object came first, and does nothing the second time.
namespace controls {

void installButtonKeys();

}  // namespace controls
