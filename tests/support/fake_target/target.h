// The target replace_test.cpp gives the driver: it knows only which
// attempt it was made for, from 1, as the test counts them.
#pragma once

extern int* target_attempts;

struct Target {
    int attempt = ++*target_attempts;
};
