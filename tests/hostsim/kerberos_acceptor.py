"""Accepts a Kerberos service ticket with GSSAPI and the keytab named by KRB5_KTNAME (set at start from
the configuration): only for the principal krbsvrtarvos/<host name in lower case>."""
import gssapi


class Refused(Exception):
    pass


def accept(ticket, host_name):
    """The initiator's name (user@REALM) of a ticket for this host's service principal."""
    principal = "krbsvrtarvos/%s" % host_name.lower()
    try:
        name = gssapi.Name(principal, gssapi.NameType.kerberos_principal)
        credentials = gssapi.Credentials(name=name, usage="accept")
        context = gssapi.SecurityContext(creds=credentials, usage="accept")
        context.step(ticket)
        # The step keeps its failure and raises it on the next use of the context.
        if not context.complete:
            raise Refused("the context needs more than one token")
        return str(context.initiator_name)
    except gssapi.exceptions.GSSError as e:
        raise Refused("GSSAPI: %s" % str(e).strip()) from None
