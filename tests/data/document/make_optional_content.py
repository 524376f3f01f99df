#!/usr/bin/python3
# Builds the optional-content fixtures of this folder with pikepdf: one-page files whose OCProperties hold
# the configuration under test. Groups are told apart by their names (pikepdf renumbers objects), and the
# optional-content objects whose visibility is tested sit in the page's Properties resources under the
# names the tests look up.
# Run from this folder with the system Python: /usr/bin/python3 make_optional_content.py
import pikepdf
from pikepdf import Array, Dictionary, Name, String


def new_doc():
    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(200, 200))
    return pdf


def group(pdf, name=None, **extra):
    d = Dictionary(Type=Name.OCG, **extra)
    if name is not None:
        d.Name = String(name)
    return pdf.make_indirect(d)


def save(pdf, path, ocgs, config, properties=None):
    props = Dictionary(OCGs=ocgs)
    if config is not None:
        props.D = config
    pdf.Root.OCProperties = props
    if properties:
        pdf.pages[0].Resources = Dictionary(Properties=Dictionary(properties))
    pdf.save(path, static_id=True, compress_streams=False, object_stream_mode=pikepdf.ObjectStreamMode.disable)


def group_lists():
    # The list ends at the first element that is not an indirect dictionary; Beta is never read.
    pdf = new_doc()
    alpha = group(pdf, "Alpha", Usage=Dictionary(View=Dictionary(ViewState=Name.OFF)))
    nameless = group(pdf, None, Usage=Dictionary(Print=Dictionary(PrintState=Name.ON),
                                                 View=Dictionary(ViewState=String("OFF"))))
    beta = group(pdf, "Beta")
    direct = Dictionary(Type=Name.OCG, Name=String("Direct"))
    save(pdf, "oc-list-ends-at-direct.pdf", Array([alpha, nameless, alpha, direct, beta]),
         Dictionary(Order=Array([alpha, beta]), RBGroups=Array([Array([alpha, beta])])))

    pdf = new_doc()
    alpha = group(pdf, "Alpha")
    beta = group(pdf, "Beta")
    save(pdf, "oc-list-ends-at-stream.pdf", Array([alpha, pikepdf.Stream(pdf, b"not a group"), beta]),
         Dictionary(OFF=Array([alpha])))

    pdf = new_doc()
    alpha = group(pdf, "Alpha")
    save(pdf, "oc-list-direct-first.pdf", Array([Dictionary(Type=Name.OCG, Name=String("Direct")), alpha]),
         Dictionary())


def abc(pdf, names="ABC"):
    return [group(pdf, n) for n in names]


def state_lists():
    pdf = new_doc()
    a, b, c, d = abc(pdf, "ABCD")
    save(pdf, "oc-base-state-off.pdf", Array([a, b, c, d]),
         Dictionary(BaseState=Name.OFF, ON=Array([a, c]), OFF=Array([c])))

    pdf = new_doc()
    a, b, c = abc(pdf)
    save(pdf, "oc-base-state-other.pdf", Array([a, b, c]), Dictionary(BaseState=Name.Unchanged, OFF=Array([b])))

    # X is a group, but not one of the list.
    pdf = new_doc()
    a, b, c = abc(pdf)
    x = group(pdf, "X")
    save(pdf, "oc-on-unlisted.pdf", Array([a, b, c]), Dictionary(BaseState=Name.OFF, ON=Array([a, x, b])))

    pdf = new_doc()
    a, b, c = abc(pdf)
    x = group(pdf, "X")
    save(pdf, "oc-off-unlisted.pdf", Array([a, b, c]), Dictionary(OFF=Array([c, x, a])))

    pdf = new_doc()
    a, b, c = abc(pdf)
    save(pdf, "oc-on-not-reference.pdf", Array([a, b, c]),
         Dictionary(BaseState=Name.OFF, ON=Array([a, 5, b]), OFF=Array([c, Name.A, a])))

    pdf = new_doc()
    a, = abc(pdf, "A")
    save(pdf, "oc-missing-default.pdf", Array([a]), None)

    pdf = new_doc()
    a, = abc(pdf, "A")
    pdf.Root.OCProperties = Dictionary(OCGs=Dictionary(A=a), D=Dictionary())
    pdf.save("oc-list-not-array.pdf", static_id=True, compress_streams=False,
             object_stream_mode=pikepdf.ObjectStreamMode.disable)


def five_six(pdf):
    five = group(pdf, "Five")
    six = group(pdf, "Six")
    return five, six, Dictionary(OFF=Array([five]))


def ocmd(pdf, **entries):
    return pdf.make_indirect(Dictionary(Type=Name.OCMD, **entries))


def policies():
    # Five is off and Six on; the Properties names say what each membership dictionary tests.
    pdf = new_doc()
    five, six, config = five_six(pdf)
    unlisted = group(pdf, "Unlisted")
    both = Array([five, six])
    props = {
        "/NoP": ocmd(pdf, OCGs=both),
        "/AnyOn": ocmd(pdf, OCGs=both, P=Name.AnyOn),
        "/AllOn": ocmd(pdf, OCGs=both, P=Name.AllOn),
        "/AnyOff": ocmd(pdf, OCGs=both, P=Name.AnyOff),
        "/AllOff": ocmd(pdf, OCGs=both, P=Name.AllOff),
        "/Something": ocmd(pdf, OCGs=both, P=Name.Something),
        "/PString": ocmd(pdf, OCGs=both, P=String("AllOn")),
        "/SingleOffAnyOn": ocmd(pdf, OCGs=five, P=Name.AnyOn),
        "/SingleOffAllOff": ocmd(pdf, OCGs=five, P=Name.AllOff),
        "/SingleOn": ocmd(pdf, OCGs=six, P=Name.AllOff),
        "/SingleUnlisted": ocmd(pdf, OCGs=unlisted),
        "/EmptyAllOn": ocmd(pdf, OCGs=Array([]), P=Name.AllOn),
        "/EmptyAnyOn": ocmd(pdf, OCGs=Array([]), P=Name.AnyOn),
        "/JunkAllOn": ocmd(pdf, OCGs=Array([six, 5, Name.Five, unlisted]), P=Name.AllOn),
        "/JunkAnyOn": ocmd(pdf, OCGs=Array([five, 5, unlisted]), P=Name.AnyOn),
        "/NoMembers": ocmd(pdf),
        "/MembersDict": ocmd(pdf, OCGs=Dictionary(A=five)),
        "/Direct": Dictionary(Type=Name.OCMD, OCGs=Array([five]), P=Name.AllOn),
        "/GroupOff": five,
        "/GroupOn": six,
        "/GroupUnlisted": unlisted,
        "/NoType": pdf.make_indirect(Dictionary(OCGs=Array([five]), P=Name.AllOn)),
        "/OtherType": pdf.make_indirect(Dictionary(Type=Name.Other, OCGs=Array([five]), P=Name.AllOn)),
        "/Stream": pikepdf.Stream(pdf, b"not a dictionary"),
    }
    save(pdf, "oc-policies.pdf", Array([five, six]), config, props)


def nest(depth, leaf, indirect=None):
    expr = Array([Name.And, leaf])
    for _ in range(depth - 1):
        if indirect:
            expr = indirect.make_indirect(expr)
        expr = Array([Name.And, expr])
    return expr


def expressions():
    pdf = new_doc()
    five, six, config = five_six(pdf)

    def ve(expr, **extra):
        return ocmd(pdf, VE=expr, **extra)

    self_ref = pdf.make_indirect(Array([Name.Or, five]))
    self_ref.append(self_ref)
    doubled = pdf.make_indirect(Array([Name.And]))
    doubled.append(doubled)
    doubled.append(doubled)
    # Forty levels that each name the level below twice: no loop, but 2^40 paths.
    diamond = five
    for _ in range(40):
        diamond = pdf.make_indirect(Array([Name.Or, diamond, diamond]))
    props = {
        "/NotOff": ve(Array([Name.Not, five])),
        "/NotOn": ve(Array([Name.Not, six])),
        "/NotTwo": ve(Array([Name.Not, five, six])),
        "/NotAlone": ve(Array([Name.Not])),
        "/OrEmpty": ve(Array([Name.Or])),
        "/AndEmpty": ve(Array([Name.And])),
        "/Xor": ve(Array([Name.Xor, five])),
        "/Empty": ve(Array([])),
        "/NoOperator": ve(Array([five, six])),
        "/OperandJunk": ve(Array([Name.And, six, 5])),
        "/OrShortCut": ve(Array([Name.Or, six, Array([Name.Xor])])),
        "/AndShortCut": ve(Array([Name.And, five, Array([Name.Xor])])),
        "/Nested": ve(Array([Name.Or, Array([Name.And, six, Array([Name.Not, five])]), five])),
        "/IndirectOperand": ve(Array([Name.And, six, pdf.make_indirect(Array([Name.Not, six]))])),
        "/IndirectVE": ve(pdf.make_indirect(Array([Name.Not, five]))),
        "/VEOverOCGs": ve(Array([Name.And, five]), OCGs=Array([six]), P=Name.AnyOn),
        "/VEGroup": ve(five, OCGs=Array([six]), P=Name.AnyOn),
        "/Depth50": ve(nest(50, five)),
        "/Depth50Indirect": ve(nest(50, five, pdf)),
        "/Depth51": ve(nest(51, five)),
        "/Depth52": ve(nest(52, five)),
        "/SelfRef": ve(self_ref),
        "/Doubled": ve(doubled),
        "/Diamond": ve(diamond),
    }
    save(pdf, "oc-expressions.pdf", Array([five, six]), config, props)


if __name__ == "__main__":
    group_lists()
    state_lists()
    policies()
    expressions()
