// The start-up order of the module's global objects. The static
// initialisers construct them in this order (init_priority: lower steps
// first) before the module's entry point runs, and the process exit
// destroys them in the reverse order. Two of them are this library's own
// (the translation binding and the module instance record); the others
// belong to the application that links it.
#pragma once

#define GS_STARTUP(step) __attribute__((init_priority(step)))

enum : int {
    kStartRandomPool = 1001,
    kStartSessionCipher,
    kStartSecretKeys,
    kStartTranslation,
    kStartRecipientKey,
    kStartUtilityPlacement,
    kStartPasswordPlacement,
    kStartInstanceRecord,
};
