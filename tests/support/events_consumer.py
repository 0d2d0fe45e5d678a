"""A reader of atb-tracker's events written from the manual page and the README alone.

    events_consumer.py FILE

Reads every run appended to FILE and prints, as one JSON object, what the battle kept: each
action in order as [turn, name, what], and the field at the end as [slot, name, countdown] by
slot ("roster", null when the last line does not give it), with the type of the last line
("end"). It follows the rule the documents give for undone: every event kept from the first one
whose input is at least the undone's (within the run, from seq cancels) up to the undone is
dropped, and the restored that follows says where the battle stands.

It checks as it goes what the documents promise: each run begins with the format line of
version 2 and counts seq on from 1; a unit's id stays its own through renames, reordering, undo
and resume; every unit named in an event is the one the field holds under that id. A broken
promise is said on standard error, with status 1.
"""
import json
import sys


class Broken(Exception):
    pass


def expect(condition, what, event):
    if not condition:
        raise Broken(f"{what}: {json.dumps(event)[:300]}")


def kept_events(path):
    """The events of every run, with those an undone cancels dropped."""
    kept = []  # (run, event)
    run = 0
    seq = 0
    with open(path, encoding="utf-8") as file:
        for line in file:
            event = json.loads(line)
            if event["type"] == "format":
                expect(event == {"seq": 1, "type": "format", "version": 2}, "not version 2", event)
                run += 1
                seq = 1
                continue
            expect(run > 0, "no format line first", event)
            seq += 1
            expect(event["seq"] == seq, "seq does not count on", event)
            if event["type"] != "undone":
                kept.append((run, event))
                continue
            by_input = next((i for i, (_, k) in enumerate(kept)
                             if k.get("input", 0) >= event["input"]), len(kept))
            if "cancels" in event:
                by_seq = next((i for i, (r, k) in enumerate(kept)
                               if r == run and k["seq"] >= event["cancels"]), len(kept))
                expect(by_seq == by_input, "cancels and input disagree", event)
            del kept[by_input:]
    return [event for _, event in kept]


def follow(events):
    """What the kept events say the battle did, checking each unit against the field."""
    field = {}  # id -> name
    actions = []
    last = None

    def whole_field(roster, event):
        field.clear()
        for slot, unit in enumerate(roster):
            expect(unit["slot"] == slot, "a roster out of slot order", event)
            expect(unit["id"] not in field, "an id twice in a roster", event)
            field[unit["id"]] = unit["name"]

    def on_field(unit, event):
        expect(field.get(unit["id"]) == unit["name"], f"unit {unit['id']} is not on the field", event)

    for event in events:
        kind = event["type"]
        if kind == "began":
            expect(event["units"] == len(event["roster"]), "began: units is not the roster's", event)
            whole_field(event["roster"], event)
        elif kind == "restored":
            whole_field(event["roster"], event)
        elif kind == "change":
            if event["kind"] == "added":
                expect(event["id"] not in field, "an id given twice", event)
                field[event["id"]] = event["name"]
            elif event["kind"] == "removed":
                on_field(event, event)
                del field[event["id"]]
            elif event["kind"] == "renamed":
                expect(field.get(event["id"]) == event["formerName"], "renamed from another name", event)
                field[event["id"]] = event["name"]
            elif event["kind"] == "set":
                on_field(event, event)
        elif kind == "report":
            expect(event["units"] == len(field), "a report of another field", event)
            for unit in event["soonest"] + event["holders"]:
                on_field(unit, event)
        elif kind == "asked" and "id" in event:
            on_field(event, event)
        elif kind == "action":
            on_field(event, event)
            actions.append([event["turn"], event["name"], event["what"]])
        elif kind in ("concluded", "stopped"):
            last = event
            if "roster" in event:
                whole_field(event["roster"], event)
    roster = None
    if last is not None and "roster" in last:
        roster = [[unit["slot"], unit["name"], unit["countdown"]] for unit in last["roster"]]
    return {"actions": actions, "roster": roster, "end": last["type"] if last else None}


def main(arguments):
    if len(arguments) != 1:
        print("usage: events_consumer.py FILE", file=sys.stderr)
        return 2
    try:
        print(json.dumps(follow(kept_events(arguments[0]))))
    except (Broken, KeyError, ValueError) as error:
        print(f"events_consumer: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
