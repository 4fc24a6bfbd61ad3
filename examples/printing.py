"""Printing shared by the pipeline sections of the scripted run."""


def indent(text, prefix="    | "):
    return "\n".join((prefix + line).rstrip() for line in text.split("\n"))


def print_exchange(action, model, reply, reply_label=None):
    """The prompt messages of an action, then the stand-in model's reply."""
    print(f"{action!r}: {len(action.messages)} messages for the {model}")
    for message in action.messages:
        print(f"  [{message.role}]")
        print(indent(message.content))
    print(f"  [{reply_label or model} reply]")
    print(indent(reply))
