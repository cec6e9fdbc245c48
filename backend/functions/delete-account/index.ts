// Backend function "delete-account": removes the calling user's account and all their rows by
// calling delete_my_account() with the caller's own token, so it can delete nobody else.
// Deploy it to the backend project beside schema.sql.
const url = Deno.env.get("SUPABASE_URL") ?? "";
const anonKey = Deno.env.get("SUPABASE_ANON_KEY") ?? "";

Deno.serve(async (req: Request) => {
  const auth = req.headers.get("Authorization") ?? "";
  if (req.method !== "POST" || !auth.startsWith("Bearer ")) {
    return Response.json({ error: "not signed in" }, { status: 401 });
  }
  const reply = await fetch(`${url}/rest/v1/rpc/delete_my_account`, {
    method: "POST",
    headers: { apikey: anonKey, Authorization: auth, "Content-Type": "application/json" },
    body: "{}",
  });
  if (!reply.ok) {
    return Response.json({ error: `delete failed: ${await reply.text()}` }, { status: 500 });
  }
  return Response.json({ deleted: true });
});
