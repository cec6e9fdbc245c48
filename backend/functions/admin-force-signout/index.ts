// Backend function "admin-force-signout": ends every session of the user named in the body
// {"user_id": ...}. It calls admin_force_signout() with the caller's own token, so the
// procedure's administrator check decides, and the audit entry is written with the change.
// Deploy it to the backend project beside schema.sql.
const url = Deno.env.get("SUPABASE_URL") ?? "";
const anonKey = Deno.env.get("SUPABASE_ANON_KEY") ?? "";
const uuid = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

Deno.serve(async (req: Request) => {
  const auth = req.headers.get("Authorization") ?? "";
  if (req.method !== "POST" || !auth.startsWith("Bearer ")) {
    return Response.json({ error: "not signed in" }, { status: 401 });
  }
  let userId = "";
  try {
    const body = await req.json();
    userId = typeof body?.user_id === "string" ? body.user_id : "";
  } catch {
    // answered below
  }
  if (!uuid.test(userId)) {
    return Response.json({ error: "user_id must be a UUID" }, { status: 400 });
  }
  const reply = await fetch(`${url}/rest/v1/rpc/admin_force_signout`, {
    method: "POST",
    headers: { apikey: anonKey, Authorization: auth, "Content-Type": "application/json" },
    body: JSON.stringify({ p_target_user_id: userId }),
  });
  if (!reply.ok) {
    const text = await reply.text();
    let message = text;
    try {
      message = JSON.parse(text)?.message ?? text;
    } catch {
      // not JSON: the text as it is
    }
    return Response.json({ error: message }, { status: reply.status === 403 || reply.status === 401 ? 403 : 500 });
  }
  return new Response(null, { status: 204 });
});
