"""Checks counted and failures said, for the tests that type a session on
a terminal or on Wine's console (the dialogue suite's rows are pytest's
cases)."""


class Report:
    def __init__(self, title, show_passes=True):
        self.title = title
        self.show_passes = show_passes
        self.passed = 0
        self.failed = []

    def check(self, name, ok, detail=""):
        """Counts one check; a failed one is printed with what differs."""
        if ok:
            self.passed += 1
            if self.show_passes:
                print(f"ok   {name}", flush=True)
        else:
            self.failed.append(name)
            print(f"FAIL {name}" + "".join(f"\n  {line}" for line in detail.splitlines()), flush=True)
        return ok

    def close(self):
        """Says how many passed and failed; returns the exit status."""
        print(f"{self.title}: {self.passed} passed, {len(self.failed)} failed", flush=True)
        return 1 if self.failed else 0
